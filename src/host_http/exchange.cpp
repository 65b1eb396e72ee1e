#include "host_http/exchange.hpp"

#include <algorithm>

#include "base/common/text.hpp"
#include "base/url/url.hpp"
#include "host_http/url_policy.hpp"

namespace tavrin::host_http {

struct Exchange::Sink : TransferSink {
  std::mutex mu;
  async::Sender<ExchangeEvent> tx;
  // Body pieces not yet taken, in order; each has a Data event in the queue that stands for it (the
  // reader fills it in when it takes it), so the pieces keep their place between the head and the
  // end.
  std::deque<std::string> waiting;
  std::size_t waiting_bytes = 0;
  bool paused = false;
  CurlEngine::TransferId id = 0;

  void on_head(const ResponseHead& head) override {
    ExchangeEvent e;
    e.kind = ExchangeEvent::Kind::Head;
    e.head = head;
    (void)tx.try_send(std::move(e));
  }
  bool on_data(std::string_view piece) override {
    if (piece.empty()) return true;
    {
      std::lock_guard lk(mu);
      if (waiting_bytes >= kMaxWaitingBytes) {
        paused = true;
        return false;  // curl keeps the piece and hands it over again after resume()
      }
      waiting_bytes += piece.size();
      if (!waiting.empty() && waiting.back().size() < kPieceBytes) {
        std::string& last = waiting.back();
        // Room at once for the whole piece, so that it is not moved as it grows: it takes pieces
        // until it holds kPieceBytes, curl handing over at most 16 KiB at a time.
        if (last.capacity() < last.size() + piece.size()) last.reserve(kPieceBytes + std::max<std::size_t>(piece.size(), 16 * 1024));
        last.append(piece);
        return true;
      }
      waiting.emplace_back(piece);
    }
    ExchangeEvent e;
    e.kind = ExchangeEvent::Kind::Data;
    (void)tx.try_send(std::move(e));
    return true;
  }
  void on_done(std::optional<std::string> error) override {
    ExchangeEvent e;
    e.kind = ExchangeEvent::Kind::Done;
    e.error = std::move(error);
    (void)tx.try_send(std::move(e));
    tx.reset();  // closes the queue once the events are taken
  }
};

Exchange::Exchange(RequestSpec spec) : sink_(std::make_shared<Sink>()) {
  // Head, the pieces and the end: the queue never refuses an event (a piece is only added while
  // fewer than kMaxWaitingBytes wait, and every piece but the last holds kPieceBytes or more).
  auto [tx, rx] = async::channel<ExchangeEvent>(kMaxWaitingBytes / kPieceBytes + 4);
  sink_->tx = std::move(tx);
  rx_ = std::move(rx);
  id_ = CurlEngine::instance().start(std::move(spec), sink_);
  sink_->id = id_;
}

Exchange::~Exchange() { cancel(); }

void Exchange::cancel() {
  if (finished_) return;
  finished_ = true;
  CurlEngine::instance().cancel(id_);
}

void Exchange::taken(ExchangeEvent& e) {
  if (e.kind == ExchangeEvent::Kind::Done) finished_ = true;
  if (e.kind != ExchangeEvent::Kind::Data) return;
  bool resume = false;
  {
    std::lock_guard lk(sink_->mu);
    e.data = std::move(sink_->waiting.front());
    sink_->waiting.pop_front();
    sink_->waiting_bytes -= e.data.size();
    if (sink_->paused) {
      sink_->paused = false;
      resume = true;
    }
  }
  if (resume) CurlEngine::instance().resume(id_);
}

std::size_t Exchange::waiting_bytes() const {
  std::lock_guard lk(sink_->mu);
  return sink_->waiting_bytes;
}

std::optional<ExchangeEvent> Exchange::take() {
  auto r = rx_.try_recv();
  if (!r.item) return std::nullopt;
  taken(*r.item);
  return std::move(r.item);
}

boost::asio::awaitable<std::optional<ExchangeEvent>> Exchange::next() {
  auto e = co_await rx_.recv();
  if (e) taken(*e);
  co_return e;
}

namespace {

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string origin_of(const std::string& u) {
  auto p = url::parse(u);
  return p ? p->origin() : std::string();
}

bool header_is(const std::pair<std::string, std::string>& h, std::initializer_list<std::string_view> names) {
  std::string n = text::ascii_lower(h.first);
  for (auto name : names)
    if (n == name) return true;
  return false;
}

}  // namespace

boost::asio::awaitable<Opened> open_following_redirects(RequestSpec spec) {
  Opened out;
  for (int hop = 0;; ++hop) {
    auto ex = std::make_unique<Exchange>(spec);
    std::optional<ResponseHead> head;
    while (!head) {
      auto e = co_await ex->next();
      if (!e) {
        out.error = "connection closed before the response";
        co_return out;
      }
      if (e->kind == ExchangeEvent::Kind::Head) head = e->head;
      if (e->kind == ExchangeEvent::Kind::Done) {
        out.error = e->error.value_or("connection closed before the response");
        co_return out;
      }
    }
    if (!is_redirect(head->status) || !head->location) {
      out.exchange = std::move(ex);
      out.head = std::move(*head);
      co_return out;
    }
    ex.reset();  // the redirect's own body is not wanted
    if (hop >= kMaxRedirectHops) {
      out.error = "too many redirects";
      co_return out;
    }
    auto base = url::parse(spec.url);
    auto target = base ? url::parse(*head->location, *base) : base;
    if (!target) {
      out.error = "invalid redirect location: " + target.error();
      co_return out;
    }
    // A server elsewhere may not send the request on to a service of this computer.
    if (!is_loopback_host(base->host()) && is_loopback_host(target->host())) {
      out.error = "redirect to a loopback address refused";
      co_return out;
    }
    auto judged = check_host_http_url(target->href());
    if (!judged) {
      out.error = judged.error();
      co_return out;
    }
    std::string next = judged->href();
    if (head->status == 301 || head->status == 302 || head->status == 303) {
      if (spec.method != "HEAD") spec.method = "GET";
      spec.body.reset();
      std::erase_if(spec.headers, [](const auto& h) {
        return header_is(h, {"content-type", "content-length", "content-encoding", "content-language",
                             "content-location"});
      });
    }
    if (origin_of(next) != origin_of(spec.url)) {
      std::erase_if(spec.headers,
                    [](const auto& h) { return header_is(h, {"authorization", "cookie", "proxy-authorization"}); });
    }
    spec.url = std::move(next);
  }
}

}  // namespace tavrin::host_http
