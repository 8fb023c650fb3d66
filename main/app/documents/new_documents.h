// The new-document dialog the File/New command runs unless a test replaces it
// (TMainForm::runNewDocumentDialog). The commands themselves are members of TMainForm.
#pragma once

struct TNewDocumentValue;

// The new-document dialog shown through the modal routine; true on OK with value filled.
bool defaultNewDocumentDialog(TNewDocumentValue &value);
