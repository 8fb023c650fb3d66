#include "platform/scanner/sane_api.h"

#include <utility>

namespace {

SSaneApi makeRealApi()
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

SSaneApi &currentApi()
{
    static SSaneApi api = makeRealApi();
    return api;
}

template <class F> void fillFrom(F &member, const F &real)
{
    if (!member)
        member = real;
}

} // namespace

const SSaneApi &realSaneApi()
{
    static const SSaneApi api = makeRealApi();
    return api;
}

const SSaneApi &saneApi()
{
    return currentApi();
}

SSaneApi installSaneApi(SSaneApi api)
{
    const SSaneApi &real = realSaneApi();
    fillFrom(api.init, real.init);
    fillFrom(api.exit, real.exit);
    fillFrom(api.getDevices, real.getDevices);
    fillFrom(api.open, real.open);
    fillFrom(api.close, real.close);
    fillFrom(api.getOptionDescriptor, real.getOptionDescriptor);
    fillFrom(api.controlOption, real.controlOption);
    fillFrom(api.getParameters, real.getParameters);
    fillFrom(api.start, real.start);
    fillFrom(api.read, real.read);
    fillFrom(api.cancel, real.cancel);
    return std::exchange(currentApi(), std::move(api));
}

const char *saneStatusText(SANE_Status status)
{
    return sane_strstatus(status);
}
