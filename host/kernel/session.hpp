// One open database with everything around it: the store, the analysis, the plug-ins, the list
// windows and icons, and the view. The host interface functions reach it through current().
#pragma once

#include "host/kernel/analysis.hpp"
#include "host/kernel/database.hpp"
#include "host/kernel/face.hpp"
#include "host/kernel/icons.hpp"
#include "host/kernel/list_windows.hpp"
#include "host/kernel/plugins.hpp"
#include "host/kernel/result.hpp"
#include "host/kernel/store.hpp"

#include <memory>
#include <optional>
#include <string>

namespace host {

struct OpenOptions {
    std::string input;
    std::string dbPath;     // empty: input + ".qdb"
    bool newDb = false;     // rebuild from the input even when the database exists
    bool references = true; // the analysis finds references and functions
    LoadOptions load;
};

class Session {
public:
    explicit Session(Face &face);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The session that the host interface serves, or null.
    static Session *current();

    // A database loaded or opened and not yet in use.
    struct Prepared {
        std::unique_ptr<Store> store;
        std::unique_ptr<Database> db;
        std::string path;
        bool analysed = false;
        bool references = true;
    };
    // Loads the input into a new database file, or opens an existing one, leaving the session
    // as it is. On a failure (its one-line reason in the result) nothing is written.
    Result<Prepared> prepare(const OpenOptions &options);
    // Makes a prepared database the session's own, in place of the one it has.
    void adopt(Prepared prepared);
    // prepare, then adopt.
    Result<void> open(const OpenOptions &options);
    bool isOpen() const { return db_ != nullptr; }
    const std::string &databasePath() const { return dbPath_; }

    Face &face() { return face_; }
    Database &database() { return *db_; }
    Store &store() { return *store_; }
    Analysis &analysis() { return *analysis_; }
    Plugins &plugins() { return plugins_; }
    ListWindows &lists() { return lists_; }
    Icons &icons() { return icons_; }

    // Says on the face, once, that bytes could not be read from the database file (they read
    // as 0). Reads happen on any thread; this is called on the user-interface thread.
    void reportReadFailure();

    // Runs a plug-in; its database changes are committed together when it returns. When they
    // cannot be, they are undone in memory too, and the run ends as aborted.
    bool run(Plugin &plugin, size_t arg = 0);
    // True once a change could not be saved (a full disk, an I/O error, ...); said on the face.
    bool storeFailed() const { return storeFailed_; }
    void reportStoreFailure(const std::string &reason, const std::string &consequence);
    // Closes the list windows as a user would, terminates and unloads the plug-ins, commits.
    void close();

    bool traceUi = false;
    ea_t screenEa = BADADDR;
    void trace(const std::string &line) {
        if (traceUi)
            face_.notice("ui: " + line);
    }

private:
    // prepare's steps, which may raise StoreError and LoadError.
    Result<Prepared> prepareDatabase(const OpenOptions &options);
    // Loads the input into a new database file at path; the lock on it, or nothing when another
    // host made it meanwhile.
    // names: the new database's, as written.
    std::optional<DatabaseLock> createDatabase(const OpenOptions &options, const std::string &path,
                                               NameMap &names);

    Face &face_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Analysis> analysis_;
    Plugins plugins_;
    ListWindows lists_;
    Icons icons_;
    std::string dbPath_;
    bool storeFailed_ = false;
};

} // namespace host
