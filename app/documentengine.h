// The document engine's parts that the layers below leave to the program to join: the record
// and page-object types of every layer, the graphic readers, the image caches, vector
// pictures and text flow, the merge-field engine of every document, the conversion of
// older documents, and the one glyph rasteriser that init_document_engine makes.
#pragma once

// Once at start-up, before the first document; a second call changes nothing.
void InstallDocumentEngine();
