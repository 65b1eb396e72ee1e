/*
 * Runs the self-update commands: a check turns the update feed into a numbered offer, and download
 * and install find that offer again by its id. A command is checked on the calling thread; the
 * blocking work then runs on a job thread, which answers through the Responder. A download streams
 * the package into a staged file, verifies its signature and leaves the file in the offer, and an
 * install commits what it finds there. Offers are shared between jobs under one mutex, while an
 * atomic flag admits a single download or install at a time; checks may overlap with both.
 */
#include "framework/updater/updater.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "framework/updater/appimage.hpp"
#include "framework/updater/feed.hpp"
#include "framework/updater/fetch.hpp"
#include "framework/updater/minisign.hpp"

namespace tavrin::fw::updater {
namespace {

// 4194304 bytes. The refusal texts in FeedSink spell out 4 MiB, so they have to change together
// with this value.
constexpr std::uint64_t kMaxFeedBytes = 4u << 20;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
constexpr size_t kKeptOffers = 16;

// The texts the page's update flow recognises (docs/bridge.md).
std::string check_failed(const std::string& cause) { return "failed to check for updates: " + cause; }
std::string feed_unreadable(const std::string& cause) { return "update feed could not be read: " + cause; }
std::string signature_failed(const std::string& cause) { return "signature verification failed: " + cause; }
std::string install_failed(const std::string& cause) { return "failed to install package: " + cause; }
std::string not_in_place(const AppImageTarget& t, const std::string& cause) {
  // Not worded as an install failure: the page would then suggest downloading the package instead of
  // moving the AppImage to a writable folder.
  return "the update must be written in the same mount point as the AppImage, and " +
         t.path.parent_path().string() + " does not take it: " + cause;
}

// Three plain numbers joined by dots, a form parse_version takes: 1, 2 and 0 give "1.2.0".
std::string version_text(const SemVer& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// An update offered by `check`, until it is installed.
struct Offer {
  // Stays 0 until run_check numbers the offer; real ids start at 1.
  std::uint64_t id = 0;
  std::string version;
  std::string target;
  std::string feed_url;  // where the feed that listed the package was read (after redirects)
  Package package;
  // Filled after the signature has been verified, and emptied when a new download begins or an
  // install has been tried.
  std::optional<StagedFile> staged;  // after a download
};

// Collects the feed's body.
class FeedSink : public FetchSink {
 public:
  // The status is stored, not judged, because run_check gives 204 a meaning of its own. A declared
  // length over the limit ends the fetch before any body is read.
  Status on_head(const FetchHead& head) override {
    status = head.status;
    url = head.url;
    if (head.content_length && *head.content_length > kMaxFeedBytes) return err(feed_unreadable("larger than 4 MiB"));
    return {};
  }
  Status on_data(std::span<const std::uint8_t> chunk) override {
    // Needed as well as the check in on_head, since a response may declare no length. It is made
    // before the append, so body never outgrows the limit: with 4194000 bytes held, a chunk of 305
    // makes 4194305 and is refused.
    if (body.size() + chunk.size() > kMaxFeedBytes) return err(feed_unreadable("larger than 4 MiB"));
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  }
  long status = 0;
  std::string url;
  std::string body;
};

// Streams the package into the staged file, hashing it on the way for a prehashed signature.
class PackageSink : public FetchSink {
 public:
  // Keeps references to file and target, so both must outlive the sink; run_download creates the
  // staged file before it for that reason.
  PackageSink(AppHandle app, std::uint64_t id, StagedFile& file, const AppImageTarget& target, bool prehashed,
              std::uint64_t max_bytes)
      : app_(app), id_(id), file_(file), target_(target), prehashed_(prehashed), max_(max_bytes) {}

  Status on_head(const FetchHead& head) override {
    // Judged before the Started event, so a page sees no download begin when the server answers
    // with, say, 404.
    if (head.status < 200 || head.status > 299) return err("update download returned HTTP " + std::to_string(head.status));
    if (head.content_length && *head.content_length > max_) return too_large(*head.content_length);
    json::Value p = event("Started");
    p["contentLength"] = head.content_length ? json::Value(*head.content_length) : json::Value(nullptr);
    app_.emit(kDownloadEvent, p);
    // The clock starts with Started, so on_data sends its first Progress 100 ms later at the
    // earliest.
    last_ = std::chrono::steady_clock::now();
    return {};
  }

  Status on_data(std::span<const std::uint8_t> chunk) override {
    // Counts the bytes already staged plus this chunk, which holds the limit even when no length
    // was declared or the declared one was too low.
    if (file_.size() + chunk.size() > max_) return too_large(file_.size() + chunk.size());
    if (auto ok = file_.write(chunk); !ok) return err(not_in_place(target_, ok.error()));
    // Hashing in step with the writes saves reading the file again for an "ED" signature. For "Ed"
    // the hash stays unused and verify_whole_file does the work.
    if (prehashed_) hash_.update(chunk);
    unreported_ += chunk.size();
    // Bytes pile up in unreported_ between events. Chunks of 16384 bytes arriving 30, 60 and 110
    // ms after Started give one Progress with chunkLength 49152.
    if (auto now = std::chrono::steady_clock::now(); now - last_ >= kProgressEvery) {
      last_ = now;
      flush_progress();
    }
    return {};
  }

  // Called after the signature check has passed, so Finished also tells the page that the package
  // was verified. The flush comes first, so that the reported chunk lengths add up to the whole
  // package.
  void finished() {
    flush_progress();
    app_.emit(kDownloadEvent, event("Finished"));
  }

  // Call it once, after the last chunk, and only on a sink made with prehashed set; otherwise no
  // chunk has reached the hash.
  std::array<std::uint8_t, 64> digest() { return hash_.finish(); }

 private:
  json::Value event(const char* name) const {
    json::Value p = json::Value::object();
    p["id"] = id_;
    p["event"] = name;
    return p;
  }
  void flush_progress() {
    // Avoids a Progress event of zero bytes when finished follows directly on a flush.
    if (unreported_ == 0) return;
    json::Value p = event("Progress");
    p["chunkLength"] = unreported_;
    unreported_ = 0;
    app_.emit(kDownloadEvent, p);
  }
  Status too_large(std::uint64_t n) const {
    return err("update package is too large: " + std::to_string(n) + " bytes, at most " + std::to_string(max_));
  }

  AppHandle app_;
  std::uint64_t id_;
  StagedFile& file_;
  const AppImageTarget& target_;
  bool prehashed_;
  std::uint64_t max_;
  Blake2b512 hash_;
  std::uint64_t unreported_ = 0;
  std::chrono::steady_clock::time_point last_;
};

// A legacy signature covers the whole file: verify it over a read-only mapping of the staged file.
Status verify_whole_file(const PublicKey& key, const Signature& sig, const StagedFile& file) {
  // mmap refuses a length of zero, so an empty file is verified as an empty span instead.
  if (file.size() == 0) return verify(key, sig, {});
  // Mapping the file gives verify one contiguous span without first copying a package of up to
  // max_package_bytes into memory.
  void* map = ::mmap(nullptr, file.size(), PROT_READ, MAP_SHARED, file.fd(), 0);
  if (map == MAP_FAILED) return err("the downloaded package could not be read back");
  // The result is kept in a variable because the mapping must last through verify and still be
  // released before returning.
  Status ok = verify(key, sig, {static_cast<const std::uint8_t*>(map), file.size()});
  ::munmap(map, file.size());
  return ok;
}

// Job threads capture this, so the object has to stay in place until they are joined. The fields
// written by setup are read by jobs without a lock and must not change afterwards.
class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterOptions o) : options_(std::move(o)) {}

  // The flag comes first: both kinds of fetch watch it, and without it the joins could wait for a
  // long download. The joins run with jobs_mu_ held, so a job must never call start itself.
  ~UpdaterPlugin() override {
    cancelled_.store(true);
    std::lock_guard lk(jobs_mu_);
    for (auto& j : jobs_) j.thread.join();
  }

  std::string name() const override { return "updater"; }

  void setup(AppHandle& app) override {
    const json::Value& plugins = app.context().config.plugins;
    const json::Value* settings = plugins.is_object() && plugins.contains("updater") ? &plugins["updater"] : nullptr;
    // An endpoint given in the options wins over the settings. Of the configured list the first
    // entry alone is used; the others are not tried as fallbacks.
    if (options_.endpoint) {
      endpoint_ = *options_.endpoint;
    } else if (settings && settings->contains("endpoints") && (*settings)["endpoints"].is_array() &&
               !(*settings)["endpoints"].empty() && (*settings)["endpoints"][0].is_string()) {
      endpoint_ = (*settings)["endpoints"][0].get<std::string>();
    }
    std::string pubkey = options_.pubkey.value_or("");
    // The test is whether the option was given, not whether it has text, so even an empty option
    // keeps the record's key from being read.
    if (!options_.pubkey && settings && settings->contains("pubkey") && (*settings)["pubkey"].is_string()) {
      pubkey = (*settings)["pubkey"].get<std::string>();
    }
    auto key = parse_public_key(pubkey);
    if (key) {
      key_ = *key;
    } else {
      // A bad key does not stop the program from starting. The text is kept, and invoke rejects
      // the four commands with it.
      key_error_ = signature_failed("the updater's public key could not be read: " + key.error());
    }
    current_ = options_.current_version.value_or(version_text(app.context().package.version));
  }

  void invoke(AppHandle& app, PluginCall call, Responder r) override {
    const std::string& c = call.command;
    if (c != "check" && c != "download" && c != "install" && c != "download_and_install") {
      r.reject("not supported on this platform");
      return;
    }
    if (!key_error_.empty()) {
      r.reject(key_error_);
      return;
    }
    if (c == "check") {
      // The Responder is captured by value because the job goes on after invoke has returned.
      start([this, r] { run_check(r); });
      return;
    }
    // Ids are unsigned integers, so -1, 1.5 and "1" are all turned away here and the get below
    // cannot meet another type.
    if (!call.args.is_object() || !call.args.contains("id") || !call.args["id"].is_number_unsigned()) {
      r.reject("invalid args `id` for command `" + c + "`: expected the id of an update offered by check");
      return;
    }
    std::uint64_t id = call.args["id"].get<std::uint64_t>();
    // Without an install_kind callback the kind is "unknown", which the next test refuses.
    std::string kind = options_.install_kind ? options_.install_kind() : "unknown";
    if (kind != "appimage") {
      r.reject(install_failed("self-update is not supported for a " + kind + " install"));
      return;
    }
    // The AppImage runtime sets APPIMAGE to the path of the image file that was started.
    auto target = appimage_target(std::getenv("APPIMAGE"));
    if (!target) {
      r.reject(install_failed(target.error()));
      return;
    }
    // Holding a share of the offer keeps it alive for the job even if later checks push it out of
    // the map.
    std::shared_ptr<Offer> offer;
    {
      std::lock_guard lk(offers_mu_);
      auto it = offers_.find(id);
      if (it != offers_.end()) offer = it->second;
    }
    if (!offer) {
      r.reject("unknown update " + std::to_string(id));
      return;
    }
    // Tests and claims in one step, so two commands cannot both pass. It is the last check on
    // purpose: a rejection above has no claim to give back, and from here on the job must clear
    // it.
    if (busy_.exchange(true)) {
      r.reject("another update is being downloaded or installed");
      return;
    }
    // download_and_install differs from both names, so it sets both flags.
    bool download = c != "install";
    bool install = c != "download";
    start([this, app, r, offer, target = *target, download, install] {
      Status ok;
      // A default Status is a success, so a plain install goes straight on to run_install, while a
      // failed download skips it.
      if (download) ok = run_download(app, *offer, target);
      if (ok && install) ok = run_install(*offer, target);
      // Cleared before the answer, so that a page which reacts with its next command at once is
      // not told that another update is running.
      busy_.store(false);
      ok ? r.resolve(nullptr) : r.reject(ok.error());
    });
  }

 private:
  // A std::thread cannot be asked whether its function has returned, so done carries that. It is
  // shared because both the list entry and the running thread use it.
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Runs fn on a thread of its own (the work blocks on the network and the disk); threads of
  // finished jobs are joined here and at the end.
  void start(std::function<void()> fn) {
    std::lock_guard lk(jobs_mu_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      // Joining only the jobs marked done keeps this short: nothing but the thread's own exit is
      // left to wait for.
      if (it->done->load()) {
        it->thread.join();
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    jobs_.push_back(Job{std::thread([fn = std::move(fn), done] {
                          fn();
                          done->store(true);
                        }),
                        done});
  }

  // Temporaries of downloads that never finished (the program was killed) are removed; those of a
  // download under way here or in another instance stay.
  void remove_abandoned_downloads() {
    // Other kinds of install never stage a file, so there is nothing to look for.
    std::string kind = options_.install_kind ? options_.install_kind() : "unknown";
    if (kind != "appimage") return;
    if (auto target = appimage_target(std::getenv("APPIMAGE"))) remove_abandoned_staged_files(*target);
  }

  // Resolves with null when there is nothing newer and with the offer's description otherwise;
  // each failure is a rejection with its text.
  void run_check(const Responder& r) {
    remove_abandoned_downloads();
    if (endpoint_.empty()) return r.reject(check_failed("no update endpoint is configured"));
    if (!is_https_url(endpoint_)) return r.reject(check_failed("the update endpoint is not an https URL: " + endpoint_));
    FetchRequest request;
    request.url = endpoint_;
    request.headers = {"Accept: application/json"};
    request.ca_file = options_.ca_file;
    request.connect_to = options_.connect_to;
    request.total = options_.check_timeout;
    request.cancelled = &cancelled_;
    FeedSink sink;
    if (auto failed = fetch(request, sink)) {
      switch (failed->kind) {
        // FeedSink has already worded its error in full, so it gets no second prefix.
        case FetchError::Kind::Sink:
          return r.reject(failed->text);
        case FetchError::Kind::NotHttps:
          return r.reject(check_failed("redirected to a URL that is not https: " + failed->text));
        case FetchError::Kind::Refused:
          return r.reject(check_failed(failed->text));
        case FetchError::Kind::Incomplete:
          return r.reject(check_failed("the feed ended after " + std::to_string(failed->received) + " of " +
                                       std::to_string(*failed->expected) + " bytes"));
        default:
          return r.reject(check_failed(failed->text));
      }
    }
    // Must come before parsing: 204 lies within the 2xx range but has no body, and it means that
    // no update is available.
    if (sink.status == 204) return r.resolve(nullptr);
    if (sink.status < 200 || sink.status > 299) return r.reject("update feed returned HTTP " + std::to_string(sink.status));
    auto release = parse_release(sink.body);
    if (!release) return r.reject(feed_unreadable(release.error()));
    auto current = parse_version(current_);
    // Equal and older releases count as no update. With 1.2.0 running, a feed that lists
    // 1.2.0-rc.1 answers null.
    if (!current || compare(release->version, *current) <= 0) return r.resolve(nullptr);
    std::string kind = options_.install_kind ? options_.install_kind() : "unknown";
    auto keys = target_keys("linux", build_arch(), kind);
    const Package* package = nullptr;
    std::string target;
    // The order of keys decides: the first one the feed lists wins, even if later ones are listed
    // too.
    for (const auto& k : keys) {
      auto it = release->platforms.find(k);
      if (it != release->platforms.end()) {
        package = &it->second;
        target = k;
        break;
      }
    }
    if (!package) return r.reject("platform " + keys.front() + " was not found in the response");
    auto offer = std::make_shared<Offer>();
    offer->version = release->version_text;
    offer->target = target;
    // The address after redirects, because run_download judges the package's address against where
    // the feed really came from.
    offer->feed_url = sink.url;
    offer->package = *package;
    {
      // Numbering and storing share one lock, since overlapping checks would otherwise race for
      // next_id_ and the map.
      std::lock_guard lk(offers_mu_);
      offer->id = next_id_++;
      // Ids only grow and the map is sorted by them, so begin() is the oldest offer: with 1 to 16
      // held, storing 17 drops 1.
      offers_[offer->id] = offer;
      // The page checks again and again; only the latest offers stay usable (a running download
      // keeps its own).
      while (offers_.size() > kKeptOffers) offers_.erase(offers_.begin());
    }
    json::Value u = json::Value::object();
    u["id"] = offer->id;
    u["version"] = offer->version;
    u["currentVersion"] = current_;
    u["date"] = release->pub_date ? json::Value(*release->pub_date) : json::Value(nullptr);
    u["body"] = release->notes ? json::Value(*release->notes) : json::Value(nullptr);
    u["target"] = target;
    r.resolve(u);
  }

  Status run_download(AppHandle app, Offer& offer, const AppImageTarget& target) {
    // Dropping the earlier file first means that a failed repeat leaves nothing for install to
    // pick up.
    offer.staged.reset();
    remove_abandoned_staged_files(target);
    // Parsed before the transfer, because the sink must know whether to hash, and a malformed
    // signature should not cost a whole download.
    auto sig = parse_signature(offer.package.signature);
    if (!sig) return err(signature_failed(sig.error()));
    // The package's own address is judged before anything is written beside the AppImage.
    const std::string& url = offer.package.url;
    if (!is_https_url(url)) return err("failed to download update: only https URLs are allowed, not " + url);
    if (leads_to_loopback(offer.feed_url, url)) {
      return err("failed to download update: a package on a loopback address, listed by a remote feed, refused");
    }
    auto staged = StagedFile::create_beside(target);
    if (!staged) return err(not_in_place(target, staged.error()));
    FetchRequest request;
    request.url = offer.package.url;
    request.headers = {"Accept: application/octet-stream"};
    request.ca_file = options_.ca_file;
    request.connect_to = options_.connect_to;
    // check_timeout is not applied here, as a large package may take far longer than a feed; the
    // destructor's flag can still end the transfer.
    request.cancelled = &cancelled_;
    PackageSink sink(app, offer.id, *staged, target, sig->prehashed, options_.max_package_bytes);
    if (auto failed = fetch(request, sink)) {
      switch (failed->kind) {
        case FetchError::Kind::Sink:
          // The text comes from PackageSink and is complete: a bad HTTP status, a package too
          // large or a failed write.
          return err(failed->text);
        case FetchError::Kind::NotHttps:
          return err("failed to download update: only https URLs are allowed, not " + failed->text);
        case FetchError::Kind::Refused:
          return err("failed to download update: " + failed->text);
        case FetchError::Kind::Incomplete:
          return err("update download incomplete: " + std::to_string(failed->received) + " of " +
                     std::to_string(*failed->expected) + " bytes");
        case FetchError::Kind::Cancelled:
          return err("update download cancelled");
        default:
          return err("failed to download update: error sending request: " + failed->text);
      }
    }
    // Picks the bytes the signer covered: the 64-byte digest for "ED", the staged file's full
    // content for "Ed".
    Status verified = sig->prehashed ? verify(key_, *sig, sink.digest()) : verify_whole_file(key_, *sig, *staged);
    if (!verified) return err(signature_failed(verified.error()));
    sink.finished();
    // The one place that fills staged. run_install checks no signature and relies on this line
    // being reached after verification alone.
    offer.staged.emplace(std::move(*staged));
    return {};
  }

  Status run_install(Offer& offer, const AppImageTarget& target) {
    if (!offer.staged) return err("update " + std::to_string(offer.id) + " has not been downloaded");
    Status ok = offer.staged->commit();
    // Emptied whether or not the commit worked, so a failed install needs a new download.
    offer.staged.reset();
    if (!ok) return err(not_in_place(target, ok.error()));
    remove_abandoned_staged_files(target);
    std::lock_guard lk(offers_mu_);
    // The reference stays valid after the erase because the job still holds its own share of the
    // offer.
    offers_.erase(offer.id);
    return {};
  }

  UpdaterOptions options_;
  // Empty means that none was configured; run_check reports that, not setup.
  std::string endpoint_;
  // Meaningful only while key_error_ is empty.
  PublicKey key_;
  std::string key_error_;
  std::string current_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> busy_{false};
  // Guards offers_ and next_id_.
  std::mutex offers_mu_;
  std::map<std::uint64_t, std::shared_ptr<Offer>> offers_;
  std::uint64_t next_id_ = 1;
  // Guards jobs_.
  std::mutex jobs_mu_;
  std::list<Job> jobs_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

}  // namespace tavrin::fw::updater
