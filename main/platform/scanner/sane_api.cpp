/*
 * Holds two separate tables of libsane calls, each built on first use: one stays as made, the
 * other is swapped out when a replacement is installed. Callers reach the second by reference, so
 * they see a new table at their next call through it. No lock is taken here, so a swap must not
 * run while another thread calls through that table.
 */
#include "platform/scanner/sane_api.h"

#include <utility>

namespace {

SSaneApi makeLibsaneApi()
{
    SSaneApi api;
    api.init = [](SANE_Int *v, SANE_Auth_Callback a) { return sane_init(v, a); };
    api.exit = [] { sane_exit(); };
    api.getDevices = [](const SANE_Device ***l, SANE_Bool local) {
        return sane_get_devices(l, local);
    };
    api.open = [](SANE_String_Const n, SANE_Handle *h) { return sane_open(n, h); };
    api.close = [](SANE_Handle h) { sane_close(h); };
    api.getOptionDescriptor = [](SANE_Handle h, SANE_Int o) {
        return sane_get_option_descriptor(h, o);
    };
    api.controlOption = [](SANE_Handle h, SANE_Int o, SANE_Action a, void *v, SANE_Int *i) {
        return sane_control_option(h, o, a, v, i);
    };
    api.getParameters = [](SANE_Handle h, SANE_Parameters *p) { return sane_get_parameters(h, p); };
    api.start = [](SANE_Handle h) { return sane_start(h); };
    api.read = [](SANE_Handle h, SANE_Byte *d, SANE_Int m, SANE_Int *l) {
        return sane_read(h, d, m, l);
    };
    api.cancel = [](SANE_Handle h) { sane_cancel(h); };
    return api;
}

SSaneApi &installedSaneApi()
{
    static SSaneApi api = makeLibsaneApi();
    return api;
}

template <class F> void fillSaneEntry(F &member, const F &real)
{
    if (!member)
        member = real;
}

} // namespace

// Kept apart from the installed table, so that gaps can be filled with libsane's entries even
// while a replacement is in force.
const SSaneApi &realSaneApi()
{
    static const SSaneApi api = makeLibsaneApi();
    return api;
}

const SSaneApi &saneApi()
{
    return installedSaneApi();
}

// Gaps are filled before the swap, so the table in force has no empty member; calling an empty
// std::function would throw std::bad_function_call. Passing the answer back in restores the former
// table.
SSaneApi installSaneApi(SSaneApi api)
{
    const SSaneApi &real = realSaneApi();
    fillSaneEntry(api.init, real.init);
    fillSaneEntry(api.exit, real.exit);
    fillSaneEntry(api.getDevices, real.getDevices);
    fillSaneEntry(api.open, real.open);
    fillSaneEntry(api.close, real.close);
    fillSaneEntry(api.getOptionDescriptor, real.getOptionDescriptor);
    fillSaneEntry(api.controlOption, real.controlOption);
    fillSaneEntry(api.getParameters, real.getParameters);
    fillSaneEntry(api.start, real.start);
    fillSaneEntry(api.read, real.read);
    fillSaneEntry(api.cancel, real.cancel);
    return std::exchange(installedSaneApi(), std::move(api));
}

const char *saneStatusText(SANE_Status status)
{
    return sane_strstatus(status);
}
