#pragma once
// Paths and files. Paths may be written with "\" (as the configuration and
// templates of the Windows program spell them) or "/"; every function here
// takes either separator.
#include <QString>

// "\" becomes "/", and runs of separators collapse to one.
QString NormalizePath(const QString &path);

// The full path of the running program file.
QString ProgramFileName();
// The folder of the program file, with a trailing "/".
QString ProgramFolder();

// Everything up to and including the last separator ("" when none).
QString ExtractFilePath(const QString &fileName);
// Like ExtractFilePath without the trailing separator (the root keeps it).
QString ExtractFileDir(const QString &fileName);
// The part after the last separator.
QString ExtractFileName(const QString &fileName);
// The extension with its dot (".lv3"), "" when the name has none.
QString ExtractFileExt(const QString &fileName);
// Replaces (or adds, or with "" removes) the extension; extension has its dot.
QString ChangeFileExt(const QString &fileName, const QString &extension);
QString IncludeTrailingPathDelimiter(const QString &path);
QString ExcludeTrailingPathDelimiter(const QString &path);

bool FileExists(const QString &fileName);      // a file, not a folder
bool DirectoryExists(const QString &dirName);
// Creates one folder (its parent must exist); false when it could not, with
// errno telling why.
bool CreateDir(const QString &dirName);
bool DeleteFile(const QString &fileName);      // false when it could not
bool RenameFile(const QString &oldName, const QString &newName);

// The system's temporary folder, with a trailing "/".
QString GetTempPath();
// Creates a new, empty, uniquely named file "<prefix>XXXXXX.tmp" (mode 0600)
// in folder (the system's temporary folder when folder is empty) and
// returns its path. Raises EFCreateError naming the folder when it cannot.
QString GetTempFileName(const QString &folder, const QString &prefix);
