// What this page did for each presenter bot of a community, kept in local storage: the channels it
// created for the bot (a channel counts as the member's own through this record, or through a
// creation event the member's key signed, never through its name), and the texts the member typed
// to the bot that no channel of the bot has been sent yet. Both are keyed by the community's host
// and the bot id; another device has neither, and replays nothing.
import { readStoredJson, writeStoredText } from "../../platform/webStorage";

export const BOT_CHANNELS_MADE_KEY = "platform-bot-channels-made";
export const BOT_TYPED_TEXTS_KEY = "platform-bot-typed-texts";

/** The most kept per community and bot: the oldest go first. */
export const MAX_CHANNELS_MADE = 20;
export const MAX_TYPED_TEXTS = 50;

/** Community host to bot id to the list kept. */
type Book = Record<string, Record<string, string[]>>;

const hostKey = (host: string | null | undefined) => (host ?? "").trim().toLowerCase().replace(/\.$/, "");

/** Only objects of objects of text lists are kept; anything else in the stored value reads as nothing. */
function readBook(storageKey: string): Book {
  const stored = readStoredJson("local", storageKey);
  const book: Book = {};
  if (!isRecord(stored)) return book;
  for (const [host, bots] of Object.entries(stored)) {
    if (!isRecord(bots)) continue;
    const kept: Record<string, string[]> = {};
    for (const [botId, list] of Object.entries(bots)) {
      if (Array.isArray(list)) kept[botId] = list.filter((item): item is string => typeof item === "string" && item !== "");
    }
    book[host] = kept;
  }
  return book;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function listOf(storageKey: string, host: string | null | undefined, botId: string): string[] {
  const key = hostKey(host);
  if (key === "" || botId === "") return [];
  return [...(readBook(storageKey)[key]?.[botId] ?? [])];
}

/** Writes the bot's list (removing it when empty); whether it was written. */
function writeList(storageKey: string, host: string | null | undefined, botId: string, list: readonly string[]): boolean {
  const key = hostKey(host);
  if (key === "" || botId === "") return false;
  const book = readBook(storageKey);
  const bots = { ...book[key] };
  if (list.length === 0) delete bots[botId];
  else bots[botId] = [...list];
  book[key] = bots;
  return writeStoredText("local", storageKey, JSON.stringify(book));
}

/** The channels this page created for the bot in the community, oldest first. */
export function botChannelsMadeHere(host: string | null | undefined, botId: string): string[] {
  return listOf(BOT_CHANNELS_MADE_KEY, host, botId);
}

export function rememberBotChannelMadeHere(host: string | null | undefined, botId: string, channelId: string): boolean {
  const id = channelId.trim();
  if (id === "") return false;
  const list = botChannelsMadeHere(host, botId).filter((known) => known !== id);
  list.push(id);
  return writeList(BOT_CHANNELS_MADE_KEY, host, botId, list.slice(-MAX_CHANNELS_MADE));
}

/** The texts the member typed to the bot here that no channel of the bot was sent yet, in order. */
export function typedBotTexts(host: string | null | undefined, botId: string): string[] {
  return listOf(BOT_TYPED_TEXTS_KEY, host, botId);
}

/** Keeps a typed text (trimmed, once) until it reaches the bot's channel. */
export function rememberTypedBotText(host: string | null | undefined, botId: string, text: string): boolean {
  const typed = text.trim();
  if (typed === "") return false;
  const list = typedBotTexts(host, botId).filter((known) => known !== typed);
  list.push(typed);
  return writeList(BOT_TYPED_TEXTS_KEY, host, botId, list.slice(-MAX_TYPED_TEXTS));
}

/** The text reached the bot's channel (or the channel holds it already): it is no longer kept. */
export function forgetTypedBotText(host: string | null | undefined, botId: string, text: string): void {
  const typed = text.trim();
  const list = typedBotTexts(host, botId);
  const rest = list.filter((known) => known !== typed);
  if (rest.length !== list.length) writeList(BOT_TYPED_TEXTS_KEY, host, botId, rest);
}
