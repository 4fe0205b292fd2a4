// The record types of the stored text model, registered together.
#pragma once

// Registers the creators of the text, style, frame, word array and text block records and
// their array heads with every new document database; run once at start-up. The layout that
// a text's whole-text flow and merge reflow run is the flow's to install (InstallTextFlow).
void RegisterTextRecordTypes();
