// Loaded into the built program (LD_PRELOAD) by the test that asks which event dispatch it runs
// on: every GLib main context taken (the default one, as GLib's dispatch takes for the main
// thread, or a new one, as for any other thread) says so in one line on standard error,
// "glib main context: default" or "glib main context: new". Qt's own dispatch takes none.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

typedef struct _GMainContext GMainContext;
typedef GMainContext *(*ContextFn)(void);

static GMainContext *forward(const char *name)
{
    fprintf(stderr, "glib main context: %s\n", name + sizeof("g_main_context_") - 1);
    ContextFn real = (ContextFn)dlsym(RTLD_NEXT, name);
    return real();
}

GMainContext *g_main_context_default(void)
{
    return forward("g_main_context_default");
}

GMainContext *g_main_context_new(void)
{
    return forward("g_main_context_new");
}
