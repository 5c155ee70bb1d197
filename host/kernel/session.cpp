#include "host/kernel/session.hpp"

#include <exception>
#include <fstream>
#include <optional>

namespace host {

namespace {

Session *active = nullptr;

bool exists(const std::string &path) {
    return std::ifstream(path).good();
}

} // namespace

Session::Session(Face &face) : face_(face), plugins_(face), lists_(face), icons_(face) {
    active = this;
}

Session::~Session() {
    close();
    analysis_.reset(); // its thread reads the database
    if (active == this)
        active = nullptr;
}

Session *Session::current() {
    return active;
}

Session::Prepared Session::prepare(const OpenOptions &options) {
    bool inputIsDatabase = Store::looksLikeDatabase(options.input);
    std::string path =
        inputIsDatabase ? options.input : (options.dbPath.empty() ? options.input + ".qdb" : options.dbPath);
    if (!inputIsDatabase && (options.newDb || !exists(path))) {
        // Loaded and checked whole before anything reaches the disk.
        Database fresh(loadFile(options.input, options.load));
        Store::create(path, fresh, false);
    } else if (!inputIsDatabase) {
        face_.notice("quarry-host: opening the existing database " + path + " (--new-db rebuilds it from " +
                     options.input + ")");
    }
    Prepared prepared;
    prepared.store = std::make_unique<Store>(path);
    StoredDatabase stored = prepared.store->load();
    prepared.db = std::make_unique<Database>(std::move(stored.image));
    for (size_t i = 0; i < prepared.db->segmentCount() && i < stored.flags.size(); ++i) {
        prepared.db->segment(i).flags.setPacked(std::move(stored.flags[i]));
        prepared.db->segment(i).bytes = prepared.store->bytesOf(i);
    }
    prepared.path = path;
    prepared.analysed = stored.analysed;
    return prepared;
}

void Session::adopt(Prepared prepared) {
    analysis_.reset();
    db_ = std::move(prepared.db);
    store_ = std::move(prepared.store);
    dbPath_ = std::move(prepared.path);
    analysis_ = std::make_unique<Analysis>(*db_, *store_, face_, prepared.analysed);
    screenEa = db_->segmentCount() ? db_->segment(0).seg.start_ea : BADADDR;
    reportReadFailure();
}

void Session::reportReadFailure() {
    if (!store_)
        return;
    if (std::optional<std::string> line = store_->takeReadFailure())
        face_.notice(*line);
}

bool Session::run(Plugin &plugin, size_t arg) {
    if (store_)
        store_->begin();
    bool result = false;
    try {
        result = plugin.descriptor->run(arg);
    } catch (const std::exception &e) {
        face_.notice("quarry-host: " + plugin.path + ": run failed: " + e.what());
    } catch (...) {
        face_.notice("quarry-host: " + plugin.path + ": run failed");
    }
    if (store_)
        store_->commit();
    reportReadFailure();
    return result;
}

void Session::close() {
    if (store_)
        store_->begin();
    lists_.closeAll();
    plugins_.unloadAll();
    if (store_)
        store_->commit();
}

} // namespace host
