// Tags and content the page writes into its events, and their reading back: channel creation and
// membership, replies, and message attachments (one line per file in the text plus an "imeta" tag
// per file whose hash is known). Also the page's own channel records.

import { channelRecord, type ChannelVisibility, type MediaAttachment, type RelayChannel } from "./events";

/** Tags of a group creation event (9007). */
export function createChannelTags(
  id: string,
  name: string,
  about?: string,
  visibility: ChannelVisibility = "open",
): string[][] {
  const tags = [["h", id], ["name", name], ["visibility", visibility]];
  if (about) tags.push(["about", about]);
  return tags;
}

/** Tags of a member-add event (9000). */
export function memberTags(id: string, key: string, role = "member"): string[][] {
  return [["h", id], ["p", key.toLowerCase()], ["role", role]];
}

/** The message a reply answers. */
export interface ReplyTarget {
  id: string;
  rootId?: string;
  pubkey?: string;
  /** Written into the thread of `id` (its root) without answering one message of it. */
  threadOnly?: boolean;
}

/**
 * Marked "e" tags of a reply: the thread's root, the message answered, then its author. A message
 * written into a thread names only the root (and the root's author).
 */
export function replyTags(message: ReplyTarget): string[][] {
  const root = message.rootId?.trim() || message.id;
  const tags = [["e", root, "", "root"]];
  if (!message.threadOnly) tags.push(["e", message.id, "", "reply"]);
  if (message.pubkey?.trim()) tags.push(["p", message.pubkey]);
  return tags;
}

function hasKnownHash(attachment: MediaAttachment): boolean {
  return typeof attachment.sha256 === "string" && attachment.sha256.length === 64;
}

/** One "imeta" tag per attachment whose hash is known. */
export function imetaTags(attachments: readonly MediaAttachment[]): string[][] {
  const tags: string[][] = [];
  for (const a of attachments) {
    if (!hasKnownHash(a)) continue;
    const tag = ["imeta", `url ${a.url}`, `m ${a.type}`, `x ${a.sha256}`];
    if (a.size > 0) tag.push(`size ${a.size}`);
    if (a.dim) tag.push(`dim ${a.dim}`);
    if (a.filename) tag.push(`filename ${a.filename}`);
    tags.push(tag);
  }
  return tags;
}

const IMAGE_FILE_NAME = /\.(?:png|jpe?g|gif|webp)$/i;

function isVideo(a: MediaAttachment): boolean {
  return a.type.startsWith("video/");
}

/** An image: an image type, or a file name with an image extension. */
export function isImageAttachment(a: Pick<MediaAttachment, "type" | "filename">): boolean {
  return a.type.startsWith("image/") || IMAGE_FILE_NAME.test(a.filename ?? "");
}

/** The last segment of a URL's path ("" when it ends with "/"). */
export function lastUrlSegment(url: string): string {
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url.split(/[?#]/, 1)[0] ?? "";
  }
  return path.slice(path.lastIndexOf("/") + 1);
}

function escapeLabel(label: string): string {
  return label.replace(/[\\[\]]/g, "\\$&");
}

/** The line an attachment adds to the message text. */
export function attachmentLine(a: MediaAttachment): string {
  if (isVideo(a)) return `![video](${a.url})`;
  if (isImageAttachment(a)) return `![image](${a.url})`;
  const label = a.filename || lastUrlSegment(a.url) || "file";
  return `[${escapeLabel(label)}](${a.url})`;
}

export interface MessageContent {
  content: string;
  /** The "imeta" tags; absent when no attachment has one. */
  mediaTags?: string[][];
}

/** The text of a chat message with one line per attachment, and the attachments' tags. */
export function buildMessageContent(text: string, attachments: readonly MediaAttachment[] = []): MessageContent {
  let content = text;
  for (const a of attachments) content += `\n${attachmentLine(a)}`;
  const mediaTags = imetaTags(attachments);
  return mediaTags.length ? { content, mediaTags } : { content };
}

const IMETA_FIELDS = ["url", "x", "m", "size", "filename", "dim"] as const;
type ImetaField = (typeof IMETA_FIELDS)[number];

function imetaFields(tag: readonly string[]): Partial<Record<ImetaField, string>> {
  const fields: Partial<Record<ImetaField, string>> = {};
  for (let i = 1; i < tag.length; i += 1) {
    const entry = tag[i] as string;
    for (const field of IMETA_FIELDS) {
      if (fields[field] === undefined && entry.startsWith(`${field} `)) fields[field] = entry.slice(field.length + 1);
    }
  }
  return fields;
}

/** The attachments the "imeta" tags describe; a tag without a URL is skipped. */
export function parseImetaTags(tags: ReadonlyArray<ReadonlyArray<string>>): MediaAttachment[] {
  const attachments: MediaAttachment[] = [];
  for (const tag of tags) {
    if (tag[0] !== "imeta") continue;
    const fields = imetaFields(tag);
    if (fields.url === undefined) continue;
    const size = fields.size?.trim() ?? "";
    const attachment: MediaAttachment = {
      url: fields.url,
      sha256: fields.x ?? "",
      type: fields.m ?? "application/octet-stream",
      size: /^\d+$/.test(size) ? Number(size) : 0,
    };
    if (fields.filename) attachment.filename = fields.filename;
    if (fields.dim) attachment.dim = fields.dim;
    attachments.push(attachment);
  }
  return attachments;
}

/** The attachments a chat message carries in its tags. */
export function parseMessageAttachments(message: { tags: ReadonlyArray<ReadonlyArray<string>> }): MediaAttachment[] {
  return parseImetaTags(message.tags);
}

const MEDIA_LINE_START = /^!\[(?:image|video)\]\(/;

function isUsableUrl(url: string): boolean {
  return url !== "" && !/[\s)]/.test(url);
}

/** True for a media or file line that points at one of `urls`. */
function isAttachmentLine(line: string, urls: ReadonlySet<string>): boolean {
  let body = line.trimEnd();
  if (body.length >= 4 && body.startsWith("||") && body.endsWith("||")) body = body.slice(2, -2);
  if (!body.endsWith(")")) return false;
  const media = MEDIA_LINE_START.exec(body);
  if (media) {
    const url = body.slice(media[0].length, -1);
    return isUsableUrl(url) && urls.has(url);
  }
  if (!body.startsWith("[")) return false;
  for (const url of urls) {
    if (isUsableUrl(url) && body.endsWith(`](${url})`) && body.length > url.length + 3) return true;
  }
  return false;
}

/**
 * The message text without the attachment lines at its end: blank lines and lines that show one
 * of the attachments are dropped from the bottom up, up to the first other line. A line that links
 * elsewhere stays, with everything above it.
 */
export function stripTrailingAttachmentLines(content: string, attachments: readonly MediaAttachment[]): string {
  if (!attachments.length) return content;
  const urls = new Set(attachments.map((a) => a.url));
  const lines = content.split("\n");
  let end = lines.length;
  while (end > 0) {
    const line = lines[end - 1] as string;
    if (line.trim() !== "" && !isAttachmentLine(line, urls)) break;
    end -= 1;
  }
  return lines.slice(0, end).join("\n").trimEnd();
}

/** The message text for display, without the lines its attachments added. */
export const stripAttachmentLines = stripTrailingAttachmentLines;

/** The record of a channel this page made (with the member's key as its maker, when given). */
export function localChannelRecord(
  id: string,
  name: string,
  about?: string,
  visibility?: ChannelVisibility,
  createdBy?: string,
): RelayChannel {
  const channel = channelRecord(id, name, about, visibility, "group");
  const maker = (createdBy ?? "").trim().toLowerCase();
  if (maker !== "") channel.createdBy = maker;
  return channel;
}

/**
 * `next` over `known`, keeping the known about, visibility and type where `next` has none. The
 * maker first known stays: a channel is made once, and only its first creation counts.
 */
export function mergeChannelRecord(known: RelayChannel | undefined, next: RelayChannel): RelayChannel {
  const channel = channelRecord(
    next.id,
    next.name,
    next.about ?? known?.about,
    next.visibility ?? known?.visibility,
    next.channelType ?? known?.channelType,
  );
  const createdBy = known?.createdBy ?? next.createdBy;
  if (createdBy !== undefined) channel.createdBy = createdBy;
  return channel;
}
