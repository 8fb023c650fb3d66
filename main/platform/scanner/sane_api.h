// The scanner library's entry points as one replaceable table. The acquisition layer calls libsane
// only through saneApi(), so a test can put a table in front of the real one that records the
// calls (and the layer's state at each) or makes one of them fail.
#pragma once

#include <sane/sane.h>

#include <functional>

struct SSaneApi
{
    std::function<SANE_Status(SANE_Int *version, SANE_Auth_Callback authorize)> init;
    std::function<void()> exit;
    std::function<SANE_Status(const SANE_Device ***list, SANE_Bool localOnly)> getDevices;
    std::function<SANE_Status(SANE_String_Const name, SANE_Handle *handle)> open;
    std::function<void(SANE_Handle handle)> close;
    std::function<const SANE_Option_Descriptor *(SANE_Handle handle, SANE_Int option)>
        getOptionDescriptor;
    std::function<SANE_Status(SANE_Handle handle, SANE_Int option, SANE_Action action,
                              void *value, SANE_Int *info)>
        controlOption;
    std::function<SANE_Status(SANE_Handle handle, SANE_Parameters *params)> getParameters;
    std::function<SANE_Status(SANE_Handle handle)> start;
    std::function<SANE_Status(SANE_Handle handle, SANE_Byte *data, SANE_Int maxLength,
                              SANE_Int *length)>
        read;
    std::function<void(SANE_Handle handle)> cancel;
};

// libsane itself.
const SSaneApi &realSaneApi();
// The table in force (libsane until one is installed).
const SSaneApi &saneApi();
// Installs api (an empty member falls back to libsane's) and answers the table it replaces.
SSaneApi installSaneApi(SSaneApi api);

// libsane's text for a status ("Invalid argument", ...).
const char *saneStatusText(SANE_Status status);
