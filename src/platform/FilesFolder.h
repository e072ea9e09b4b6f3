#pragma once

// Where the files the program writes by itself go: the journal export, the link
// page's saves, and the folder the .wp dialogs open in.
//
// Linux: the working directory (a desktop starts programs in the home folder).
// Windows: the working directory too, unless it is the program's own folder (where
// the Start menu's shortcut starts it, under Program Files) or this user cannot
// write there: then "Documents\Конфигуратор ЗЕТ" in the user's Documents folder,
// made when it is first needed. A folder the user started the program in (from a
// console, say) and may write stays.
// Paths are UTF-8 text.

#include <string>

namespace zet
{
// What the choice looks at.
struct FilesFolderFacts
{
    std::string workingFolder;
    std::string programFolder; // the folder of the running program
    bool workingFolderWritable = false;
    std::string documentsFolder; // the user's Documents; empty when the system names none
};

struct FilesFolderChoice
{
    std::string folder;
    bool inDocuments = false; // the program's folder in Documents, to be made when missing
};

// The name of the program's own folder in Documents.
inline const char* const documentsSubfolderName = "Конфигуратор ЗЕТ";

// The Windows rule over the facts. Paths compare as Windows compares them: "/" and
// "\" alike, a trailing separator ignored, Latin letters in either case. Without a
// Documents folder the working directory stays (writing there then says why it fails).
FilesFolderChoice chooseFilesFolder (const FilesFolderFacts& facts);

// The folder for this process now (on Windows the Documents folder of ours is made
// when it is chosen and missing).
std::string userFilesFolder();
} // namespace zet
