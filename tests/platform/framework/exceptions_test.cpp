/*
 * Tests the run-time class records and the exception macros built on them. Small classes declared
 * here stand beside the framework's own, and CCodeException counts its live objects so that tests
 * can prove each thrown object is deleted exactly when it should be. The macro clauses select by
 * run-time class and delete what they caught, unless it is thrown on. A plain C++ catch takes
 * ownership instead and must call Delete itself. The last tests cover how allocation failures, DOS
 * errors and errno values become framework exceptions.
 */
#include "platform/framework/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

namespace {

// A program-defined exception with a code, as the system's own classes are.
class CCodeException : public CException {
    DECLARE_DYNAMIC(CCodeException)
public:
    // Constructor and destructor keep s_live balanced, so a value of 0 after a test means nothing
    // leaked. Derived objects are counted as well.
    explicit CCodeException(int code) : m_code(code) { ++s_live; }
    ~CCodeException() override { --s_live; }
    int m_code;
    static int s_live;
};
int CCodeException::s_live = 0;
IMPLEMENT_DYNAMIC(CCodeException, CException)

class CDerivedCodeException : public CCodeException {
    DECLARE_DYNAMIC(CDerivedCodeException)
public:
    explicit CDerivedCodeException(int code) : CCodeException(code) {}
};
IMPLEMENT_DYNAMIC(CDerivedCodeException, CCodeException)

class CCreatable : public CObject {
    // Adds creation by class record to what DECLARE_DYNAMIC provides, so CreateObject can build an
    // instance without naming the type.
    DECLARE_DYNCREATE(CCreatable)
};
IMPLEMENT_DYNCREATE(CCreatable, CObject)

class CStored : public CObject {
    DECLARE_SERIAL(CStored)
};
// The last argument is the schema number that ends up in m_wSchema.
IMPLEMENT_SERIAL(CStored, CObject, 0)

TEST(RuntimeClass, ChainsNamesAndCreation)
{
    CDerivedCodeException e(1);
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CDerivedCodeException)));
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CCodeException)));
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(e.IsKindOf(RUNTIME_CLASS(CFileException)));
    EXPECT_STREQ(e.GetRuntimeClass()->m_lpszClassName, "CDerivedCodeException");
    // 0xFFFF marks a class that cannot be serialized, which is why 0 remains usable as a real
    // schema number for CStored.
    EXPECT_EQ(e.GetRuntimeClass()->m_wSchema, 0xFFFF);
    EXPECT_FALSE(e.IsSerializable());

    // Registered before main, under the class name.
    EXPECT_EQ(CRuntimeClass::FromName("CCodeException"), RUNTIME_CLASS(CCodeException));
    EXPECT_EQ(CRuntimeClass::FromName("CFileException"), RUNTIME_CLASS(CFileException));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);

    // Declared as dynamic only, the class has no creator, so the result is null rather than an
    // exception.
    EXPECT_EQ(RUNTIME_CLASS(CCodeException)->CreateObject(), nullptr);
    CObject* created = CRuntimeClass::FromName("CCreatable")->CreateObject();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CCreatable)));
    // CreateObject hands ownership to the caller.
    delete created;

    CStored stored;
    EXPECT_TRUE(stored.IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(CStored)->m_wSchema, 0);
}

// Which clause of a three-clause construct takes each kind of exception.
std::string ClauseFor(CException* thrown)
{
    std::string taken;
    // Clauses are tried from top to bottom, so the derived class must stand before CCodeException,
    // which would otherwise take it too. An exception that no clause matches leaves this function,
    // and nothing is returned.
    TRY { THROW(thrown); }
    CATCH(CFileException, e) { taken = "file " + std::to_string(e->m_cause); }
    AND_CATCH(CDerivedCodeException, e) { taken = "derived " + std::to_string(e->m_code); }
    AND_CATCH(CCodeException, e) { taken = "code " + std::to_string(e->m_code); }
    END_CATCH
    return taken;
}

TEST(TryCatch, ClausesMatchByRuntimeClassInOrderAndDeleteTheObject)
{
    // The text also fixes the numeric value of diskFull at 13.
    EXPECT_EQ(ClauseFor(new CFileException(CFileException::diskFull)), "file 13");
    EXPECT_EQ(ClauseFor(new CDerivedCodeException(7)), "derived 7");
    EXPECT_EQ(ClauseFor(new CCodeException(-24)), "code -24");
    // Thrown through a base-class pointer: still matched by its run-time class.
    CException* asBase = new CCodeException(3);
    // A plain C++ throw of asBase would carry the static type CException*, which a handler for
    // CCodeException* does not match.
    EXPECT_EQ(ClauseFor(asBase), "code 3");
    EXPECT_EQ(CCodeException::s_live, 0);
}

TEST(TryCatch, UnmatchedExceptionPassesOutward)
{
    std::string outer;
    // ClauseFor has no clause for this class, so the exception crosses the function and reaches
    // the outer construct.
    TRY { ClauseFor(new CUserException); }
    CATCH(CUserException, e) { outer = "user"; }
    END_CATCH
    EXPECT_EQ(outer, "user");

    // A last clause for everything else.
    TRY { THROW(new CResourceException); }
    CATCH(CFileException, e) { outer = "file"; }
    // Reached only after the clauses above it have declined, and e is then known just as a
    // CException.
    AND_CATCH_ALL(e) { outer = e->GetRuntimeClass()->m_lpszClassName; }
    END_CATCH_ALL
    EXPECT_EQ(outer, "CResourceException");
}

TEST(TryCatch, ThrowLastKeepsTheObjectThroughRethrows)
{
    int code = 0;
    CCodeException* original = new CCodeException(-20);
    const void* seen = nullptr;
    // Opens three nested constructs; each lone closing brace before a clause ends one TRY body.
    // The innermost clause passes the object on with THROW_LAST, the middle one with THROW(e), and
    // the outermost finally keeps and deletes it.
    TRY{TRY{TRY{THROW(original);
}
CATCH(CCodeException, e) { THROW_LAST(); }
END_CATCH
}  // namespace
CATCH_ALL(e)
{
    THROW(e);  // thrown on explicitly: ownership moves on as well
}
END_CATCH_ALL
}
CATCH(CCodeException, e)
{
    // Only the address is saved. The object is gone when it is compared below, so seen must not be
    // dereferenced there.
    seen = e;
    code = e->m_code;
}
END_CATCH
EXPECT_EQ(seen, original);
EXPECT_EQ(code, -20);
// Deletion in either inner clause would have destroyed the object while it was still travelling
// outward.
EXPECT_EQ(CCodeException::s_live, 0);
}

TEST(TryCatch, RethrowsKeepTheClassForPlainCatches)
{
    // Passed on by THROW_LAST and by THROW through a base-class pointer, the object is
    // still a CFileException to a plain C++ catch further out.
    for (int how = 0; how < 2; ++how) {
        int cause = -1;
        try {
            TRY { AfxThrowFileException(CFileException::lockViolation); }
            CATCH_ALL(e)
            {
                // The first pass rethrows the current exception, the second throws e, whose static
                // type is only the base class.
                if (how == 0)
                    THROW_LAST();
                THROW(e);
            }
            END_CATCH_ALL
        } catch (CFileException* e) {
            // The cause has to be read before Delete, since a plain catch has no macro that would
            // keep the object until its end.
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_EQ(cause, CFileException::lockViolation) << how;
    }
}

TEST(TryCatch, DeleteInsideClauseIsNotRepeated)
{
    TRY { THROW(new CCodeException(1)); }
    // The end of the clause must notice this. A second deletion would run the destructor again and
    // take s_live below zero.
    CATCH(CCodeException, e) { e->Delete(); }
    END_CATCH
    EXPECT_EQ(CCodeException::s_live, 0);
}

TEST(TryCatch, NewExceptionThrownFromClauseReplacesTheCaughtOne)
{
    int code = 0;
    // The inner clause throws object 2 while it still holds object 1. Leaving the clause must
    // delete object 1 but let object 2 go on to the outer clause.
    TRY{TRY{THROW(new CCodeException(1));
}
CATCH(CCodeException, e) { THROW(new CCodeException(2)); }
END_CATCH
}
CATCH(CCodeException, e) { code = e->m_code; }
END_CATCH
EXPECT_EQ(code, 2);
EXPECT_EQ(CCodeException::s_live, 0);
}

TEST(TryCatch, PlainCatchOwnsTheObject)
{
    try {
        // The three arguments are the cause, the system error number and the file name, and each
        // is read back from the object.
        AfxThrowFileException(CFileException::fileNotFound, 2, "C:\\X.DAT");
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_lOsError, 2);
        EXPECT_STREQ(e->m_strFileName, "C:\\X.DAT");
        e->Delete();
    }
}

TEST(TryCatch, ReturnFromInsideClauseDeletes)
{
    auto f = [] {
        TRY { THROW(new CCodeException(5)); }
        // The return skips the rest of the construct, so the deletion must come from leaving the
        // scope. The code is copied into the return value first.
        CATCH(CCodeException, e) { return e->m_code; }
        END_CATCH
        return 0;
    };
    EXPECT_EQ(f(), 5);
    EXPECT_EQ(CCodeException::s_live, 0);
}

TEST(TryCatch, NullThrowOutsideAnyClauseIsOutOfMemory)
{
    bool memory = false;
    // With no exception being handled, there is nothing that a null pointer could stand for, so a
    // memory exception is raised instead.
    TRY { THROW(static_cast<CException*>(nullptr)); }
    CATCH(CMemoryException, e)
    {
        memory = true;
        e->Delete();  // the shared object survives Delete
    }
    END_CATCH
    EXPECT_TRUE(memory);
}

struct ThrowsBadAlloc {
    // Throwing from the constructor makes the new expression fail as an exhausted heap would,
    // without using up memory. The language releases the storage already obtained.
    ThrowsBadAlloc() { throw std::bad_alloc(); }
};

TEST(TryCatch, AllocationFailuresBecomeMemoryExceptions)
{
    int caught = 0;
    TRY
    {
        new ThrowsBadAlloc;  // a plain new that fails
    }
    // Here the TRY construct converts std::bad_alloc itself.
    CATCH(CMemoryException, e) { ++caught; }
    END_CATCH
    try {
        // AfxNew converts the failure on its own, so even a plain catch receives a
        // CMemoryException.
        AfxNew<ThrowsBadAlloc>();
    } catch (CMemoryException* e) {
        ++caught;
        e->Delete();
    }
    EXPECT_EQ(caught, 2);
}

TEST(FileException, CausesFromDosErrorsAndErrno)
{
    // Serves both tables; in the second one dosError holds an errno value, hence the cast back to
    // int.
    struct Case {
        LONG dosError;
        int cause;
    };
    // Several codes may share one cause, as 5 and 19 do. Code 0 means none, while 1 ends up as
    // generic.
    const Case dos[] = {
        {2, CFileException::fileNotFound},     {3, CFileException::badPath},
        {4, CFileException::tooManyOpenFiles}, {5, CFileException::accessDenied},
        {6, CFileException::invalidFile},      {16, CFileException::removeCurrentDir},
        {19, CFileException::accessDenied},    {25, CFileException::badSeek},
        {31, CFileException::hardIO},          {32, CFileException::sharingViolation},
        {33, CFileException::lockViolation},   {38, CFileException::endOfFile},
        {39, CFileException::diskFull},        {82, CFileException::directoryFull},
        {1, CFileException::generic},          {0, CFileException::none},
    };
    for (const Case& c : dos)
        EXPECT_EQ(CFileException::OsErrorToException(c.dosError), c.cause) << c.dosError;
    // Symbolic names are used because errno numbers differ between platforms.
    const Case errnos[] = {
        {ENOENT, CFileException::fileNotFound},
        {ENOTDIR, CFileException::badPath},
        {EMFILE, CFileException::tooManyOpenFiles},
        {EACCES, CFileException::accessDenied},
        {EROFS, CFileException::accessDenied},
        {EBADF, CFileException::invalidFile},
        {ENOSPC, CFileException::diskFull},
        {EFBIG, CFileException::diskFull},
        {EIO, CFileException::hardIO},
    };
    for (const Case& c : errnos)
        EXPECT_EQ(CFileException::ErrnoToException(static_cast<int>(c.dosError)), c.cause) << c.dosError;

    // A thrown file exception always has a cause, even when no error number was set.
    int cause = -1;
    // An error number of 0 must still give generic here, although the DOS table maps 0 to none.
    TRY { CFileException::ThrowErrno(0); }
    CATCH(CFileException, e) { cause = e->m_cause; }
    END_CATCH
    EXPECT_EQ(cause, CFileException::generic);
}

TEST(TryCatch, ThrowFunctionsMakeTheirClasses)
{
    struct Case {
        // Lambdas without captures convert to this pointer type, which lets functions with
        // different parameters share one table.
        void (*raise)();
        CRuntimeClass* cls;
    };
    const Case cases[] = {
        {[] { AfxThrowMemoryException(); }, RUNTIME_CLASS(CMemoryException)},
        {[] { AfxThrowNotSupportedException(); }, RUNTIME_CLASS(CNotSupportedException)},
        {[] { AfxThrowResourceException(); }, RUNTIME_CLASS(CResourceException)},
        {[] { AfxThrowUserException(); }, RUNTIME_CLASS(CUserException)},
        {[] { AfxThrowArchiveException(CArchiveException::badSchema); }, RUNTIME_CLASS(CArchiveException)},
        {[] { AfxThrowFileException(CFileException::badSeek); }, RUNTIME_CLASS(CFileException)},
    };
    for (const Case& c : cases) {
        // Stays null if nothing is thrown, which fails the comparison. The class record is not
        // part of the exception, so its pointer remains usable after the deletion.
        CRuntimeClass* got = nullptr;
        TRY { c.raise(); }
        CATCH_ALL(e) { got = e->GetRuntimeClass(); }
        END_CATCH_ALL
        EXPECT_EQ(got, c.cls) << c.cls->m_lpszClassName;
    }
}

}  // namespace
