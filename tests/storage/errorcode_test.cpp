/*
 * Checks how exceptions turn into ERRORCODE values and how a thrown code travels up the stack.
 * File exceptions are translated by cause, error code exceptions give back the code they carry,
 * and other kinds fall to a fixed code. The last test sends a code through several nested handlers
 * to show that it arrives unchanged.
 */
#include "storage/errorcode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MapFileExceptionCause, EveryCause)
{
    struct Case {
        int cause;
        ERRORCODE code;
    };
    // The final entry, 99, is not a cause that CFileException defines, and shows that unknown
    // values fall back to ERRORCODE_Unexpected.
    const Case cases[] = {
        // A file exception that carries no cause still means the operation failed.
        {CFileException::none, ERRORCODE_Unexpected},
        {CFileException::generic, ERRORCODE_IOError},
        {CFileException::fileNotFound, ERRORCODE_NotFound},
        {CFileException::badPath, ERRORCODE_NotFound},
        {CFileException::tooManyOpenFiles, ERRORCODE_TooManyFiles},
        {CFileException::accessDenied, ERRORCODE_Denied},
        {CFileException::invalidFile, ERRORCODE_Unexpected},
        {CFileException::removeCurrentDir, ERRORCODE_Unexpected},
        {CFileException::directoryFull, ERRORCODE_Full},
        {CFileException::badSeek, ERRORCODE_Unexpected},
        {CFileException::hardIO, ERRORCODE_IOError},
        {CFileException::sharingViolation, ERRORCODE_Busy},
        {CFileException::lockViolation, ERRORCODE_Busy},
        {CFileException::diskFull, ERRORCODE_ShortWrite},
        {CFileException::endOfFile, ERRORCODE_Unexpected},
        {99, ERRORCODE_Unexpected},
    };
    for (const Case& c : cases) {
        CFileException e(c.cause);
        EXPECT_EQ(MapFileExceptionCause(&e), c.code) << "cause " << c.cause;
    }
}

TEST(ErrorcodeFromException, ByKind)
{
    CFileException file(CFileException::diskFull);
    CErrorcodeException code(ERRORCODE_BadChain);
    CMemoryException memory;
    CUserException other;
    // A file exception goes by its cause, so a full disk gives the same code here as in the table
    // above.
    EXPECT_EQ(ErrorcodeFromException(&file), ERRORCODE_ShortWrite);
    EXPECT_EQ(ErrorcodeFromException(&code), ERRORCODE_BadChain);
    EXPECT_EQ(ErrorcodeFromException(&memory), ERRORCODE_OutOfMemory);
    EXPECT_EQ(ErrorcodeFromException(&other), ERRORCODE_Unexpected);
    // A null pointer is accepted and treated like an exception of unknown kind.
    EXPECT_EQ(ErrorcodeFromException(nullptr), ERRORCODE_Unexpected);
}

TEST(CErrorcodeException, RunTimeClassIsRegistered)
{
    CRuntimeClass* rc = CRuntimeClass::FromName("CErrorcodeException");
    ASSERT_EQ(rc, RUNTIME_CLASS(CErrorcodeException));
    // Schema 0xFFFF and no create function mark a class with run-time type information that can be
    // neither serialized nor created by name.
    EXPECT_EQ(rc->m_wSchema, 0xFFFF);
    EXPECT_EQ(rc->m_pfnCreateObject, nullptr);
    EXPECT_TRUE(rc->IsDerivedFrom(RUNTIME_CLASS(CException)));
}

[[noreturn]] void Innermost() { ThrowErrorcode(ERRORCODE_WrongType); }

// Catches and throws on at each level, as layers written with TRY/CATCH do.
[[noreturn]] void ThroughLayers(int depth)
{
    // A depth of 3 passes through three TRY blocks, at 3, 2 and 1, before the throw at 0.
    if (depth == 0)
        Innermost();
    TRY { ThroughLayers(depth - 1); }
    // Passes on the exception already being handled instead of making a new one, which is what
    // keeps its code.
    CATCH(CErrorcodeException, e) { THROW_LAST(); }
    END_CATCH
}

TEST(ThrowErrorcode, CodeSurvivesRethrows)
{
    // Both start values differ from the expected outcome or would expose a wrong handler, so a
    // throw that never happens also fails the test.
    ERRORCODE caught = ERRORCODE_None;
    bool other = false;
    TRY { ThroughLayers(3); }
    CATCH(CFileException, e) { other = true; }
    // The code is copied out because the exception object does not outlive the handler.
    AND_CATCH(CErrorcodeException, e) { caught = e->m_error; }
    END_CATCH
    EXPECT_FALSE(other);
    EXPECT_EQ(caught, ERRORCODE_WrongType);
}

}  // namespace
