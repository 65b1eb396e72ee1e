// The community's channel listing, page by page: the first page is asked at each login, a page
// that came full asks for the one before it, and the listing ends for the owner at the first
// page's EOSE or at its time limit on a connection that had its time to answer.

import {
  CHANNEL_LISTING_LIMIT,
  CHANNELS_EOSE_TIMEOUT_MS,
  LISTING_KINDS,
  SUB_CHANNELS,
  SUB_CHANNELS_OLDER,
  clearTimer,
  type Emit,
  type Frame,
  type FrameSender,
  type Timer,
} from "./relayProtocol";

/** A page of the channel listing being received: its events until its EOSE. */
interface ListingPage {
  subscriptionId: string;
  /** The page's `until`, null on the first page. */
  until: number | null;
  count: number;
  oldest: number;
}

export class ChannelListing {
  private eoseSeen = false;
  private eoseTimer: Timer | null = null;
  private page: ListingPage | null = null;
  /** Ids the listing of this connection brought, so a page's repeats of the last one are skipped. */
  private ids = new Set<string>();
  /** The next page's request, waiting to go right after the open channel's history request. */
  private request: Frame | null = null;

  constructor(
    private readonly sender: FrameSender,
    private readonly emit: Emit,
  ) {}

  /** Requests the community's channels; the listing completes at its EOSE or after 12 s. */
  start(): void {
    if (!this.eoseSeen && this.eoseTimer === null) {
      this.eoseTimer = setTimeout(() => {
        this.eoseTimer = null;
        this.finishEose();
      }, CHANNELS_EOSE_TIMEOUT_MS);
    }
    this.page = { subscriptionId: SUB_CHANNELS, until: null, count: 0, oldest: Infinity };
    this.ids = new Set();
    this.request = null;
    this.sender.send(["REQ", SUB_CHANNELS, { kinds: LISTING_KINDS, limit: CHANNEL_LISTING_LIMIT }]);
  }

  /**
   * An event of this subscription came (before any check): a page counts it as the relay sent it,
   * since the page's size tells whether it came full.
   */
  count(subscriptionId: string, raw: unknown): void {
    const page = this.page;
    if (page === null || subscriptionId !== page.subscriptionId) return;
    page.count += 1;
    const at = (raw as { created_at?: unknown } | null)?.created_at;
    if (typeof at === "number" && at < page.oldest) page.oldest = at;
  }

  /** True for an event the listing of this connection brought already (a page repeats the last one). */
  isRepeat(subscriptionId: string, eventId: string): boolean {
    const page = this.page;
    if (page === null || subscriptionId !== page.subscriptionId) return false;
    if (this.ids.has(eventId)) return true;
    this.ids.add(eventId);
    return false;
  }

  /** The EOSE of a listing page; false for any other subscription. */
  handleEose(id: string): boolean {
    if (id === SUB_CHANNELS) {
      const next = this.nextPage(id);
      // The owner asks for the open channel's history when the listing ends: the older page goes
      // after that request and before the inbox ones, or right after the owner is done.
      this.request = next;
      this.finishEose();
      this.flushRequest();
      return true;
    }
    if (id === SUB_CHANNELS_OLDER) {
      this.sender.trySend(["CLOSE", id]);
      this.request = this.nextPage(id);
      this.flushRequest();
      return true;
    }
    return false;
  }

  /** Sends the next page's request, if one waits. */
  flushRequest(): void {
    const request = this.request;
    this.request = null;
    if (request !== null && !this.sender.trySend(request)) this.page = null;
  }

  /**
   * The listing's time limit counts on the connection that asked: a connection that ends before
   * answering leaves the listing open, and the next login asks again and starts a new limit. So
   * the listing never "completes" on a connection that has not had its time to answer.
   */
  stopUnansweredLimit(): void {
    if (this.eoseSeen) return;
    clearTimer(this.eoseTimer);
    this.eoseTimer = null;
  }

  /** The client stops for good: its time limit with it. */
  stop(): void {
    clearTimer(this.eoseTimer);
    this.eoseTimer = null;
  }

  /** A new connection: no page is being received. */
  reset(): void {
    this.page = null;
    this.ids = new Set();
    this.request = null;
  }

  /**
   * Ends the listing page of this subscription; gives the request of the next one when the page came
   * full (the relay holds older events): asked `until` the oldest second seen, its repeats of this
   * page skipped. A full page all of one second asks below it, so paging always ends.
   */
  private nextPage(subscriptionId: string): Frame | null {
    const page = this.page;
    if (page === null || page.subscriptionId !== subscriptionId) return null;
    this.page = null;
    if (page.count < CHANNEL_LISTING_LIMIT || !Number.isFinite(page.oldest)) {
      this.ids = new Set();
      return null;
    }
    const until = page.until !== null && page.oldest >= page.until ? page.until - 1 : page.oldest;
    if (until < 0) {
      this.ids = new Set();
      return null;
    }
    this.page = { subscriptionId: SUB_CHANNELS_OLDER, until, count: 0, oldest: Infinity };
    return ["REQ", SUB_CHANNELS_OLDER, { kinds: LISTING_KINDS, until, limit: CHANNEL_LISTING_LIMIT }];
  }

  private finishEose(): void {
    if (this.eoseSeen) return;
    this.eoseSeen = true;
    clearTimer(this.eoseTimer);
    this.eoseTimer = null;
    this.emit("onChannelsEose");
  }
}
