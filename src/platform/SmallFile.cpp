/*
 * Replaces a small file as a whole and sorts what can go wrong into portable faults.
 * replaceSmallFile makes the folder, writes and finishes a new file there, then renames it over
 * the target, so the target keeps its content until the last step. The first failure ends the
 * work, with the step, the path concerned and the system's code in the result.
 */
#include "platform/SmallFile.h"

#include <filesystem>
#include <system_error>

namespace zet
{
namespace
{
// The portable meaning of a std::filesystem error (errno on POSIX, the system's
// own code translated on Windows).
FileFault faultOf (const std::error_code& error)
{
    // A code without a portable counterpart keeps the system's category, equals none of the
    // conditions below and ends as other.
    const auto condition = error.default_error_condition();
    if (condition == std::errc::no_space_on_device)
        return FileFault::noSpace;
    if (condition == std::errc::file_too_large)
        return FileFault::tooLarge;
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return FileFault::noAccess;
    if (condition == std::errc::read_only_file_system)
        return FileFault::readOnly;
    if (condition == std::errc::no_such_file_or_directory || condition == std::errc::not_a_directory
        || condition == std::errc::file_exists)
        return FileFault::noFolder;
    if (condition == std::errc::is_a_directory)
        return FileFault::notAFile;
    if (condition == std::errc::io_error)
        return FileFault::ioError;
    return FileFault::other;
}

FileReplacement failed (FileReplacement::Step step, std::string path, const std::error_code& error)
{
    FileReplacement result;
    result.step = step;
    result.path = std::move (path);
    result.fault = faultOf (error);
    result.systemCode = error.value();
    return result;
}
} // namespace

FileReplacement replaceSmallFile (const std::string& path, const std::string& text)
{
    const auto target = std::filesystem::u8path (path);
    const auto folder = target.parent_path();
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    if (error)
        return failed (FileReplacement::Step::folder, folder.u8string(), error);
    auto file = NewFile::create (folder.u8string(), target.filename().u8string(), ".new");
    // The order matters: finish() flushes and closes the new file before the rename, which Windows
    // would refuse while the handle is open without delete sharing.
    if (! file.isOpen() || ! file.write (text) || ! file.finish())
    {
        FileReplacement result;
        result.step = FileReplacement::Step::write;
        result.path = file.path();
        result.fault = file.fault();
        result.systemCode = file.systemCode();
        result.fileRemoved = file.fileRemoved();
        return result;
    }
    // rename() replaces the previous file (or a link put there) in one step.
    std::filesystem::rename (std::filesystem::u8path (file.path()), target, error);
    if (error)
    {
        auto result = failed (FileReplacement::Step::rename, path, error);
        std::error_code ignored;
        // The handle is closed by now, so the file goes by name. remove() returns false on an
        // error, which leaves fileRemoved false.
        result.fileRemoved = std::filesystem::remove (std::filesystem::u8path (file.path()), ignored);
        return result;
    }
    return {};
}
} // namespace zet
