/*
 * Installs this object's own painting objects as the hooks a paper calls, and puts the earlier
 * hooks back on destruction. The hooks capture this, so the object has to outlive the painting
 * done through them. Nested instances must go in reverse order of making, since each restores the
 * hooks it found.
 */
#include "document/paper/headless_app.h"

#include "core/profile/app_profile.h"
#include "document/events/event_manager.h"
#include "document/files/clipboard.h"
#include "document/paper/paper.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "paint/render/stroke_context.h"

CHeadlessPaperApp::CHeadlessPaperApp()
{
    if (!gAppProfile) {
        initialiseAppProfile();
        m_madeProfile = true;
    }
    // As start-up does, while memory is to be had: a paste asked for in a shortage finds the
    // formats already read.
    prepareClipboardPictures();
    SPaperAppHooks h;
    h.mainStroke = [this] { return &stroke; };
    h.mainPenRender = [this] { return &render4; };
    h.mainPenRender5 = [this] { return &render5; };
    h.selectedPenShape = [this] { return &nib; };
    h.selectedColorSlotGroup = [this] { return &colors; };
    h.mainToneMngrFor = [this](const TPaper *p) -> CToneMngr * {
        if (p && p->isEventPlaying())
            return p->eventMngr().playToneMngr.get();
        return &tones;
    };
    h.mainGradMngr = [this] { return &grads; };
    m_previous = installPaperAppHooks(h);
}

CHeadlessPaperApp::~CHeadlessPaperApp()
{
    setCurrentDrawWindow(nullptr);
    initStrokePixelProcs();
    installPaperAppHooks(m_previous);
    // Only the instance that made the profile takes it down; one that found a profile leaves it.
    if (m_madeProfile)
        finaliseAppProfile();
}
