/*
 * Chooses the folder for the program's files: a pure rule over given facts, with paths normalised
 * only for comparing, and outside Windows simply the working directory.
 */
#include "platform/FilesFolder.h"

#include <algorithm>

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#include <vector>
#endif

namespace zet
{
namespace
{
std::string comparableWindowsPath (std::string path)
{
    std::replace (path.begin(), path.end(), '/', '\\');
    // A root such as "c:\" keeps its separator, since "c:" alone means the current folder on that
    // drive.
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':')
        path.pop_back();
    std::transform (path.begin(), path.end(), path.begin(), [] (char c) {
        // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through
        // intact.
        return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
    });
    return path;
}
} // namespace

FilesFolderChoice chooseFilesFolder (const FilesFolderFacts& facts)
{
    const bool programsOwnFolder = comparableWindowsPath (facts.workingFolder) == comparableWindowsPath (facts.programFolder);
    if ((programsOwnFolder || ! facts.workingFolderWritable) && ! facts.documentsFolder.empty())
    {
        std::string documents = facts.documentsFolder;
        // back() needs a non-empty string, which the condition above ensures.
        if (documents.back() != '\\' && documents.back() != '/')
            documents += '\\';
        return { documents + documentsSubfolderName, true };
    }
    return { facts.workingFolder, false };
}

#ifndef _WIN32
std::string userFilesFolder()
{
    std::vector<char> buffer (4096);
    while (::getcwd (buffer.data(), buffer.size()) == nullptr)
    {
        // ERANGE means the buffer was too short, so it doubles and getcwd is asked again.
        if (errno != ERANGE)
            return "."; // a removed working directory: the write then says why it fails
        buffer.resize (buffer.size() * 2);
    }
    return buffer.data();
}
#endif
} // namespace zet
