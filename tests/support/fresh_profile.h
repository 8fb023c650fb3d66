// A profile of defaults for the lifetime of the guard; the one before it (or none) comes back
// afterwards. Preset sets take their common attributes from the profile when they are made and
// write them back on every change, so a set made under a profile another test edited starts from
// that test's values.
#pragma once

#include "core/profile/app_profile.h"

#include <memory>
#include <utility>

class FreshProfile
{
  public:
    FreshProfile() : m_previous(std::exchange(gAppProfile, std::make_unique<CAppProfile>())) {}
    ~FreshProfile() { gAppProfile = std::move(m_previous); }
    FreshProfile(const FreshProfile &) = delete;
    FreshProfile &operator=(const FreshProfile &) = delete;

  private:
    std::unique_ptr<CAppProfile> m_previous;
};
