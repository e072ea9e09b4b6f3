/*
 * Words file faults in Russian for a person to read. Both failureText overloads take their reason
 * from fileFaultText, then add what became of the file: a removal, or the step at which a
 * replacement stopped together with its path.
 */
#include "core/FaultTexts.h"

namespace zet
{
std::string fileFaultText (FileFault fault, int systemCode)
{
    switch (fault)
    {
        case FileFault::none: return {};
        case FileFault::noSpace: return "нет места на диске";
        case FileFault::tooLarge: return "превышен размер файла";
        case FileFault::noAccess: return "нет доступа";
        case FileFault::readOnly: return "диск только для чтения";
        case FileFault::noFolder: return "нет такой папки";
        case FileFault::noFreeName: return "все имена файла заняты";
        case FileFault::nameTaken: return "файл с таким именем уже есть";
        case FileFault::notAFile: return "это не обычный файл";
        case FileFault::ioError: return "ошибка ввода-вывода";
        case FileFault::other: break;
    }
    // Reached by FileFault::other and by a value outside the list. With no default in the switch,
    // a compiler can warn when a new enumerator has no text.
    return "системная ошибка " + std::to_string (systemCode);
}

std::string failureText (const NewFile& file)
{
    const std::string reason = fileFaultText (file.fault(), file.systemCode());
    return file.fileRemoved() ? reason + ", файл удалён" : reason;
}

std::string failureText (const FileReplacement& replacement)
{
    const std::string reason = fileFaultText (replacement.fault, replacement.systemCode);
    switch (replacement.step)
    {
        // Success gives an empty text whatever the fault holds, so a caller can test the result
        // for emptiness.
        case FileReplacement::Step::done: return {};
        case FileReplacement::Step::folder: return "папка " + replacement.path + " не создаётся: " + reason;
        case FileReplacement::Step::write:
            return "не удалось записать файл " + replacement.path + ": " + reason + (replacement.fileRemoved ? ", файл удалён" : "");
        case FileReplacement::Step::rename: return "файл " + replacement.path + " не заменяется: " + reason;
    }
    return reason;
}
} // namespace zet
