// A new file that takes the place of another only when it is whole, for every save that
// writes a file anew (documents, compound files, the registration database).
//
// The new bytes go to a helper file beside the target, named "<target>.~" and six random
// letters or digits, created exclusively (never through a link that stands under the name),
// private to the user (0600) and locked (flock) for as long as its writer holds it. Commit
// gives it the target's permission bits and, where the system allows, its owner and group
// (a new file gets those a newly created file would), syncs it, renames it over the target
// and syncs the folder. A target that is a symbolic link is followed: the file it names is
// replaced and the link stays a link.
//
// A writer that was killed leaves its helper behind, unlocked; RemoveAbandonedReplacements,
// called when the target is next opened, removes those and leaves alone the helpers whose
// writers still hold them.
//
// Threads: any; one object per thread at a time.
#pragma once

#include <string>
#include <string_view>

class CReplacementFile {
public:
    CReplacementFile() = default;
    // Abandons a helper not committed.
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // Makes the helper for the host path; 0 or the errno.
    int Begin(std::string_view hostPath);
    // The helper's descriptor (read-write), -1 before Begin and after Commit or Abandon.
    int Descriptor() const { return m_fd; }
    // The file that Commit replaces: the host path, or the file its link names.
    const std::string& Target() const { return m_target; }
    const std::string& HelperPath() const { return m_helper; }
    // The helper becomes the target. Without sync nothing waits for the disk (scratch files).
    // 0, or the errno of the step that failed; the helper is gone either way and the target
    // is as it was after a failure.
    int Commit(bool sync = true);
    // Removes the helper; the target stays as it was.
    void Abandon();

private:
    int m_fd = -1;
    std::string m_target;
    std::string m_helper;
};

// The file a host path names once its links are followed (the last component only; a link
// to a missing file names that file).
std::string FollowFileLinks(std::string_view hostPath);

// Removes the helpers of a target's killed writers (those of the file its link names): every
// "<target>.~" + six letters or digits in its folder that is a plain file of this user and
// that no writer holds locked. Answers how many were removed.
int RemoveAbandonedReplacements(std::string_view hostPath);
