#pragma once

// Where the catalogue file lives. A program with "tarnwick.cmp" beside it (a build, a portable folder) keeps
// its catalogue there. An installed program cannot write its own folder: it ships its catalogue in
// <prefix>/share/quillbox/ (found from the program's directory, <prefix>/bin/), and each user works on a copy
// of it in their own data folder, made at the first start.

#include <string>

namespace quillbox {

struct CatalogueLocation {
    // The catalogue file the program loads and saves, and names in its messages.
    std::string path;
    // For a user's copy: the installed catalogue the copy is made from while path does not exist; else empty.
    std::string installedCopy;
};

// The user's data folder as the freedesktop rules give it: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; empty when neither is set (nowhere to keep the user's files).
std::string userDataHome(const char* xdgDataHome, const char* home);
// The same from the process's environment.
std::string userDataHome();

// The catalogue of a program in programDir (ending with its separator) for the user whose data folder is
// dataHome (see userDataHome). Only the file system is looked at; nothing is written.
CatalogueLocation locateCatalogue(const std::string& programDir, const std::string& dataHome);

// Makes the user's copy of the installed catalogue when the location asks for one and nothing is at its path
// yet: the folders up to it are created (for the user alone), the copy is written beside its place and linked
// into it, so it is either whole or absent, and an existing file is never replaced, also when another
// instance of the program makes it at the same moment. A missing installed catalogue makes no copy (the load
// then reports the user's file as missing). "Cannot create file %s" with the user's path when the copy cannot
// be made.
void makeUserCatalogue(const CatalogueLocation& location);

} // namespace quillbox
