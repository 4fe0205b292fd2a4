/*
 * Gathers the creators of the text model's record types into one call; the style creator is set on
 * CDocumentDatabase directly, the others through their own functions.
 */
#include "text/model/recordtypes.h"

#include "storage/documentdatabase.h"
#include "text/model/framerecord.h"
#include "text/model/stylerecord.h"
#include "text/model/textblockrecord.h"
#include "text/model/textrecord.h"
#include "text/model/wordarrayrecord.h"

void RegisterTextRecordTypes()
{
    RegisterTextRecordType();
    CDocumentDatabase::SetDefaultRecordCreator(CStyleRecordBase::kType, &CreateStyleRecord);
    RegisterFrameRecordTypes();
    RegisterWordArrayRecordType();
    RegisterTextBlockRecordType();
}
