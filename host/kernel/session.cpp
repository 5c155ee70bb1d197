/*
 * Ties one open database to the analysis, plug-ins and windows that work on it. Opening has two
 * phases: prepare builds a store and an in-memory database aside, creating the file from the input
 * when needed, and adopt swaps them in and builds a new analysis over them. The analysis holds
 * references to both, so it is dropped before they are replaced or destroyed. A plug-in run and
 * the closing are each bracketed by the store's begin and commit, and failures are told through
 * the face.
 */
#include "host/kernel/session.hpp"

#include <exception>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>

namespace host {

namespace {

Session *active = nullptr;

// Anything at path; a database path must be a regular file with something in it when there is one.
bool exists(const std::string &path) {
    struct stat info {};
    // A stat that fails for whatever reason counts as no file.
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode))
        throw StoreError("the database " + path + " is not a regular file");
    if (info.st_size == 0)
        throw StoreError("the database " + path + " is an empty file, not a Quarry database");
    return true;
}

// Compares device and inode, not spelling, so a hard link, a symbolic link and a relative path to
// one file all match. False when either path cannot be examined, as for a database not made yet.
bool sameFile(const std::string &a, const std::string &b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

Session::Session(Face &face) : face_(face), plugins_(face), lists_(face), icons_(face) {
    active = this;
}

Session::~Session() {
    close();
    analysis_.reset(); // its thread reads the database
    // A session constructed later may have taken the place, and must keep it.
    if (active == this)
        active = nullptr;
}

Session *Session::current() {
    return active;
}

Result<Session::Prepared> Session::prepare(const OpenOptions &options) {
    return resultOf([&]() -> Result<Prepared> { return prepareDatabase(options); });
}

Result<void> Session::open(const OpenOptions &options) {
    Result<Prepared> prepared = prepare(options);
    if (!prepared)
        return prepared.failure();
    adopt(std::move(*prepared));
    return {};
}

Result<Session::Prepared> Session::prepareDatabase(const OpenOptions &options) {
    // An input that is itself a database is opened as it is: dbPath and newDb have no effect then.
    // Otherwise a.bin goes to a.bin.qdb unless dbPath names another file.
    bool inputIsDatabase = Store::looksLikeDatabase(options.input);
    std::string path =
        inputIsDatabase ? options.input : (options.dbPath.empty() ? options.input + ".qdb" : options.dbPath);
    if (store_ && sameFile(path, dbPath_)) {
        // Opened again: this session's own lock on the file would refuse it.
        analysis_.reset();
        store_.reset();
        db_.reset();
    }
    if (!inputIsDatabase && sameFile(path, options.input))
        throw StoreError("the database " + path + " would be the input " + options.input +
                         " itself; give --db another path");
    bool created = false;
    Prepared prepared;
    NameMap written;
    // With newDb set, exists is not asked here; createDatabase asks it after loading.
    if (!inputIsDatabase && (options.newDb || !exists(path))) {
        // An empty result means that another host published this path first: created stays false
        // and that file is opened below like any existing one. Otherwise the lock moves on into
        // the store, and the page check is left out for a file just written.
        if (std::optional<DatabaseLock> lock = createDatabase(options, path, written)) {
            prepared.store = std::make_unique<Store>(path, std::move(*lock), Store::OpenCheck::None);
            created = true;
        }
        // The loaded file and its segment copies are gone: their pages go back to the system
        // before the analysis needs its own.
        malloc_trim(0);
    }
    if (!prepared.store)
        prepared.store = std::make_unique<Store>(path);
    if (!inputIsDatabase && !created)
        face_.notice("quarry-host: opening the existing database " + path + " (--new-db rebuilds it from " +
                     options.input + ")");
    // The names of a database just created are in written already, so load need not read them
    // back.
    Result<StoredDatabase> loaded = prepared.store->load(created ? Store::Names::Known : Store::Names::Read);
    if (!loaded)
        return loaded.failure();
    StoredDatabase &stored = *loaded;
    for (const std::string &lost : stored.damage)
        face_.notice("quarry-host: DB " + path + ": " + lost);
    prepared.db = std::make_unique<Database>(std::move(stored.image));
    if (created)
        prepared.db->adoptNames(std::move(written));
    // Store and memory number the segments alike, so index i pairs them. The bytes are not copied
    // in: they are read from the file on demand, through the chunk index that load has built.
    for (size_t i = 0; i < prepared.db->segmentCount() && i < stored.flags.size(); ++i) {
        prepared.db->segment(i).flags.setPacked(std::move(stored.flags[i]));
        prepared.db->segment(i).bytes = prepared.store->bytesOf(i);
    }
    prepared.db->setFunctions(std::move(stored.functions));
    prepared.path = path;
    prepared.analysed = stored.analysed;
    prepared.references = options.references;
    return prepared;
}

void Session::adopt(Prepared prepared) {
    analysis_.reset();
    // The owners and dbPath_ are set before the Analysis is made: it takes references to the
    // objects, and its failure callback puts dbPath_ in the message.
    db_ = std::move(prepared.db);
    store_ = std::move(prepared.store);
    dbPath_ = std::move(prepared.path);
    analysis_ = std::make_unique<Analysis>(
        *db_, *store_, face_, prepared.analysed,
        [this](const std::string &why) { reportStoreFailure(why, "the analysis results were not saved"); },
        prepared.references);
    // Segments are in address order, so the view starts at the lowest one.
    screenEa = db_->segmentCount() ? db_->segment(0).seg.start_ea : BADADDR;
    reportReadFailure();
}

std::optional<DatabaseLock> Session::createDatabase(const OpenOptions &options, const std::string &path,
                                                    NameMap &names) {
    // Never over what it is made from, over another host's database, or over a file of another kind.
    DatabaseLock replaced(path);
    // Loaded and checked whole before anything reaches the disk.
    LoadOptions load = options.load;
    load.bytesInPlace = true; // the file's bytes are held once, while it is parsed
    LoadedImage image = loadFile(options.input, load);
    // Loading may have read files besides the input, and prepareDatabase compared the path with
    // the input alone.
    for (const std::string &read : image.readFiles)
        if (sameFile(path, read))
            throw StoreError("the database " + path + " would replace " + read + ", which " + options.input +
                             " reads; give --db another path");
    if (exists(path) && !Store::isQuarryDatabase(path))
        throw StoreError("--new-db replaces only a Quarry database, and " + path + " is " +
                         (Store::looksLikeDatabase(path)
                              ? std::string("an SQLite database of another program")
                              : describeInput(path)));
    Database fresh(std::move(image));
    // held() picks how the finished file is published: true renames it over the path, false gives
    // it the name only if that is still free. The file is marked as not analysed.
    std::optional<DatabaseLock> lock = Store::create(path, fresh, false, replaced.held());
    // Taken only now, since create writes the names out of fresh.
    names = fresh.releaseNames();
    return lock;
}

void Session::reportReadFailure() {
    if (!store_)
        return;
    if (std::optional<std::string> line = store_->takeReadFailure())
        face_.notice(*line);
}

void Session::reportStoreFailure(const std::string &reason, const std::string &consequence) {
    // Nothing clears this again, not even adopting another database.
    storeFailed_ = true;
    face_.notice("quarry-host: DB " + dbPath_ + ": " + reason + "; " + consequence);
}

bool Session::run(Plugin &plugin, size_t arg) {
    // What the run changes in memory is put back when its changes do not reach the file.
    CommentMap regular, repeatable;
    if (store_) {
        regular = db_->comments(false);
        repeatable = db_->comments(true);
        store_->begin();
        // Refused before any work when nothing of it could be saved.
        if (Result<void> claimed = store_->claimWrites(); !claimed) {
            (void)store_->commit(); // ends the transaction that never started; its reason is claimed's
            reportStoreFailure(claimed.error(), "the run was not started");
            return false;
        }
    }
    bool result = false;
    try {
        // An exception becomes a notice and leaves result false. The commit below still follows,
        // so what the plug-in changed before throwing is saved.
        result = plugin.descriptor->run(arg);
    } catch (const std::exception &e) {
        face_.notice("quarry-host: " + plugin.path + ": run failed: " + e.what());
    } catch (...) {
        face_.notice("quarry-host: " + plugin.path + ": run failed");
    }
    if (store_) {
        if (Result<void> saved = store_->commit(); !saved) {
            db_->comments(false) = std::move(regular);
            db_->comments(true) = std::move(repeatable);
            reportStoreFailure(saved.error(), "this run's changes were not saved");
            static const char aborted[] = "* Aborted *\n";
            // sizeof counts 13 with the terminating zero; 12 characters go out.
            face_.output(aborted, sizeof aborted - 1);
            result = false;
        }
    }
    reportReadFailure();
    return result;
}

void Session::close() {
    // Begun before the windows close, so that what they and the terminating plug-ins change is
    // committed together. Without a change commit runs no SQL, so the destructor's close after an
    // explicit one leaves the file alone.
    if (store_)
        store_->begin();
    lists_.closeAll();
    plugins_.unloadAll();
    if (store_)
        if (Result<void> saved = store_->commit(); !saved)
            reportStoreFailure(saved.error(), "the last changes were not saved");
}

} // namespace host
