#pragma once
// Parsing of CSPM scripts, expressions and interactive statements. Every function throws FrontEndError:
// a source error with every syntax error found (at least one per broken declaration), or a panic.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scriptfront/syntax/ast.h"
#include "scriptfront/syntax/error.h"

namespace ScriptFront {

// What the parser carries across the files of one load. An include path is looked up first in
// `rootDirectory` (the top-level file's directory, "" for the working directory), then in the
// including file's directory; `inMemoryFiles` (name -> bytes) are consulted before the file system,
// and with `onlyInMemory` they are the only files there are: the file system is never looked at.
struct ParserState {
    std::string rootDirectory;
    std::vector<std::string> filesRead; // every file read, in the order opened
    std::vector<std::string> openFiles; // the include chain being read (for cycle errors)
    std::map<std::string, std::string> inMemoryFiles;
    bool onlyInMemory = false;
};

// Called, when set, with the name of each file once read and before it is parsed, on the thread that
// parses. Only tests set it (before loading), to make a load fail where reading could.
extern void (*scriptFileReadHook)(const std::string& name);

// Parses `fileName` (looked up in the state's root directory) with its includes.
ParsedScript parseFileInState(ParserState& state, const std::string& fileName);
// Splits `path` into its directory (the root directory) and base name, then parses it.
ParsedScript parseFile(const std::string& path);
// One text with no root directory; includes are looked up relative to the working directory.
ParsedScript parseStringAsFile(const std::string& text);
// The main file `mainName`, with includes found among the (name, text) pairs and nowhere else: a script
// given this way (an archive's, say) reads no file of the machine it is loaded on.
ParsedScript parseStringsAsFile(const std::string& mainName,
                                const std::vector<std::pair<std::string, std::string>>& files);
// The names of the files a script reads (itself first, then its includes in order), also when the script
// has errors: then the files read up to and including the one with the error. Throws the front end's
// error when the script itself cannot be read.
std::vector<std::string> filesRequiredByFile(const std::string& path);

// One expression filling the whole text.
ExprPtr parseExpression(const std::string& text);
// An interactive statement: `assert ...`, declarations, or an expression.
InteractiveStmt parseInteractiveStmt(const std::string& text);

// Decodes bytes as UTF-8, or as Latin-1 when they are not valid UTF-8; returns UTF-8.
std::string decodeSourceText(const std::string& bytes);

} // namespace ScriptFront
