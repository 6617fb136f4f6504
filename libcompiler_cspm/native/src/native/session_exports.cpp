// Entry points of the bridge: sessions, per-thread handles, loading, the files a script reads, and the
// hand-out of the stored error and the warnings.
#include <string>
#include <utility>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/evaluator_configuration.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "scriptfront/basic_cspm_monad.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

namespace Corvane::CSPMBridge {
namespace {

// Binds a parsed script into the session: rename, type check, desugar, bind; the front-end session as
// it then stands becomes the current file. A failing step ends the load.
void handleFile(SessionAction& session, const ScriptFront::ParsedScript& script)
{
    // Each step takes the result of the one before it. The current file is assigned last, so a
    // step that throws leaves the record's earlier currentFile in place.
    ScriptFront::RenamedFile renamed = ScriptFront::renameFile(session, script);
    std::vector<ScriptFront::DeclPtr> checked = ScriptFront::typeCheckFile(session, renamed);
    ScriptFront::DesugaredFile file = ScriptFront::desugarFile(checked);
    ScriptFront::evaluateFile(session, file);
    session.record().currentFile = session.getSession();
}

// The parser's root directory and the base name of a path: "a.csp" and "./a.csp" have the root "",
// "dir/a.csp" the root "dir/".
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    // Splits behind the last slash, so the root keeps its trailing slash: "dir/sub/a.csp" gives
    // "dir/sub/" and "a.csp". A path that ends in a slash gives an empty base name.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    std::string directory = path.substr(0, slash + 1);
    // Only a directory that is exactly "./" becomes empty; "./dir/a.csp" keeps the root "./dir/".
    return {directory == "./" ? "" : directory, path.substr(slash + 1)};
}

// Hands out a new array of texts (newTextArray) or of paths (newPathArray).
void writeList(cspm_char** (*make)(const std::vector<std::string>&), const std::vector<std::string>& texts,
               uint32_t* count, cspm_char*** array)
{
    *array = make(texts);
    *count = static_cast<uint32_t>(texts.size());
}

void handOutError(cspm_handle handle, cspm_char** text)
{
    runSessionNoErrors(handle, [&](SessionAction& session) {
        std::optional<ScriptFront::FrontEndError>& error = session.record().storedError;
        *text = newText(error ? error->text() : std::string());
        // Comes after the text was copied, since error refers to the record's own optional. A
        // second call yields an empty text unless another error has been stored meanwhile.
        error.reset();
    });
}

void handOutWarnings(cspm_handle handle, cspm_char*** warnings, uint32_t* count)
{
    runSessionNoErrors(handle, [&](SessionAction& session) {
        std::vector<std::string> texts;
        for (const ScriptFront::ErrorMessage& warning : session.record().warnings)
            texts.push_back(warning.toString());
        // writeList takes the count before the array, the reverse of this function's own
        // parameters.
        writeList(&newTextArray, texts, count, warnings);
        // Cleared once the texts are in the caller's array, so each warning is handed out one
        // time.
        session.record().warnings.clear();
    });
}

} // namespace
} // namespace Corvane::CSPMBridge

using namespace Corvane::CSPMBridge;

extern "C" {

cspm_handle cspm_new_session(int record_stack_traces)
{
    return exported("cspm_new_session", [&] {
        ScriptFront::EvaluatorOptions options;
        options.recordStackTraces = record_stack_traces != 0;
        // Read from the shared configuration at the moment the session is made.
        options.evaluationStackSize = evaluatorConfiguration().evaluationStackSize;
        NativeSession record;
        record.cspmSession = ScriptFront::newCSPMSession(options);
        // Held by shared pointers, so copies of the record lead to the same two tables and an
        // event keeps one object across the handles of a session.
        record.nameAllocator = std::make_shared<UniqueStablePtrAllocator>(&cspm_process_compiler_new_csp_process_name);
        record.eventAllocator = std::make_shared<UniqueStablePtrAllocator>(&cspm_process_compiler_new_csp_event);
        return newSessionHandle(std::move(record));
    });
}

cspm_handle cspm_session_new_threaded(cspm_handle session)
{
    // The new handle starts from the record as it is read at this moment; its allocator pointers
    // are those of the given session.
    return exported("cspm_session_new_threaded", [&] { return newSessionHandle(sessionCell(session)->read()); });
}

// Releases the objects for the whole session, not just for this handle: the tables are shared, so
// no per-thread handle may look up events or names afterwards.
void cspm_free_session(cspm_handle session)
{
    exported("cspm_free_session", [&] {
        // Fetched before the stable handle is released, because the handle is needed to find the
        // cell and this pointer keeps the cell alive for the read below.
        std::shared_ptr<const SessionCell> cell = sessionCell(session);
        ScriptFront::releaseStableHandle(asStableHandle(session));
        NativeSession record = cell->read();
        // Each table gets the release callback that matches the callback its objects were made
        // with.
        record.eventAllocator->freeUniqueStablePtrAllocator(&cspm_process_compiler_free_csp_event);
        record.nameAllocator->freeUniqueStablePtrAllocator(&cspm_process_compiler_free_csp_process_name);
    });
}

cspm_status cspm_session_load_file(cspm_handle session, const cspm_char* path, uint32_t* count, cspm_char*** files)
{
    return exported("cspm_session_load_file", [&] {
        return runSession(session, [&](SessionAction& action) {
            auto [root, base] = splitPath(readPath(path));
            // The parser notes the files it reads in this state, which is why it must outlive the
            // parse and is read again below.
            ScriptFront::ParserState state;
            state.rootDirectory = root;
            ScriptFront::ParsedScript script = ScriptFront::parseFileInState(state, base);
            handleFile(action, script);
            // Written last, so a load that throws leaves the caller's count and files as they
            // were.
            writeList(&newPathArray, state.filesRead, count, files);
        });
    });
}

cspm_status cspm_session_load_file_from_string(cspm_handle session, const cspm_char*, const cspm_char* contents)
{
    return exported("cspm_session_load_file_from_string", [&] {
        return runSession(session, [&](SessionAction& action) {
            handleFile(action, ScriptFront::parseStringAsFile(readText(contents)));
        });
    });
}

cspm_status cspm_session_load_file_from_strings(cspm_handle session, const cspm_char* main_file, uint32_t count,
                                                const cspm_char* const* names, const cspm_char* const* contents)
{
    return exported("cspm_session_load_file_from_strings", [&] {
        return runSession(session, [&](SessionAction& action) {
            std::string mainName = readPath(main_file);
            std::vector<std::pair<std::string, std::string>> files;
            // Entry i of names belongs to entry i of contents, so both arrays need at least count
            // entries; with a count of 0 neither is read.
            for (uint32_t i = 0; i < count; ++i)
                files.emplace_back(readPath(names[i]), readText(contents[i]));
            handleFile(action, ScriptFront::parseStringsAsFile(mainName, files));
        });
    });
}

void cspm_files_loaded_by_file(const cspm_char* path, uint32_t* count, cspm_char*** files)
{
    exported("cspm_files_loaded_by_file", [&] {
        std::string file = readPath(path);
        std::vector<std::string> names;
        try {
            names = ScriptFront::filesRequiredByFile(file);
        } catch (const ScriptFront::FrontEndError&) {
            // There is no session here to store an error in, so a file the front end cannot
            // process is reported as requiring just itself. Exceptions of other types are not
            // caught here.
            names = {file};
        }
        writeList(&newPathArray, names, count, files);
    });
}

void cspm_session_get_error(cspm_handle session, cspm_char** text)
{
    exported("cspm_session_get_error", [&] { handOutError(session, text); });
}

// Shares its helper with the session variant; the handle passed decides whose stored error is
// taken and cleared.
void cspm_session_thread_get_error(cspm_handle thread, cspm_char** text)
{
    exported("cspm_session_thread_get_error", [&] { handOutError(thread, text); });
}

void cspm_session_get_warnings(cspm_handle session, cspm_char*** warnings, uint32_t* count)
{
    exported("cspm_session_get_warnings", [&] { handOutWarnings(session, warnings, count); });
}

void cspm_session_thread_get_warnings(cspm_handle thread, cspm_char*** warnings, uint32_t* count)
{
    exported("cspm_session_thread_get_warnings", [&] { handOutWarnings(thread, warnings, count); });
}

} // extern "C"
