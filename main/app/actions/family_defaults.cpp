// Empty handler lists for the families not written yet; each family's own file replaces its
// line here (delete the line when adding the family).
#include "app/actions/action_list.h"

std::span<const SActionHandler> fileEditActionHandlers() { return {}; }
