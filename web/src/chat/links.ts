// Finding, trimming and vetting links in member and agent text. Every chat message passes through
// these on every render, so each pattern is written to match in time linear in the text's length:
// no repetition is followed by another that can match the same characters, and where a match could
// start again inside the stretch an earlier attempt already scanned, the scanned class excludes the
// character that starts a match. Nothing here throws.

/**
 * A bare link: at a word boundary, "http://", "https://" or "www." in any case, then everything up
 * to white space, "<", ">", a quote or a backtick.
 */
export const URL_PATTERN = /\b(?:https?:\/\/|www\.)[^\s<>"'`]+/gi;

/**
 * Inline markup, the first alternative that fits: a markdown link "[label](http(s)://target)", bold
 * "**text**", inline code "`text`", italic "*text*".
 *
 * A label holds neither "[" nor "]", and a target holds no "[": where a label would enclose another
 * "[", the link starts at the inner bracket ("[[x](https://a)" links "x"), as markdown reads it.
 * That also keeps the scan linear: a run of "[" or a chain of unfinished links is read once.
 */
export const INLINE_MARKUP_PATTERN = /\[[^[\]]+\]\(https?:\/\/[^)\s[]+\)|\*\*[^*]+\*\*|`[^`]+`|\*[^*]+\*/g;

/**
 * Sentence punctuation at the very end of a text. The look-behind lets a match start only where a
 * run of punctuation starts, so a long run followed by other text is tried once, not once per
 * character.
 */
export const TRAILING_PUNCTUATION_PATTERN = /(?<![.,;:!?])[.,;:!?]+$/;

/** Parts of a bare-link match: the link itself and what was cut from its end, in text order. */
export interface TrimmedUrl {
  url: string;
  trail: string;
}

export interface LinkToken {
  type: "link";
  value: string;
  href: string;
}

export interface TextToken {
  type: "text";
  value: string;
}

// Whether a text can hold a bare link at all; most chat lines cannot, and skip the full pass.
const LINK_HINT = /:\/\/|www\./i;

const MARKDOWN_LINK = /^\[([^\]]+)\]\((https?:\/\/[^)\s]+)\)$/;

const CLOSERS = new Set([")", "]", "'", '"']);

/**
 * Splits a `URL_PATTERN` match into the link and the trailing characters that belong to the
 * sentence around it: final punctuation, then closing brackets and quotes the link does not open.
 * A ")" stays when the link holds at least as many "(" as ")".
 */
export function trimUrlPunctuation(match: string): TrimmedUrl {
  let url = match;
  let trail = "";
  const punctuation = TRAILING_PUNCTUATION_PATTERN.exec(url);
  if (punctuation) {
    trail = punctuation[0];
    url = url.slice(0, punctuation.index);
  }
  let opens = 0;
  let closes = 0;
  for (let i = 0; i < url.length; i += 1) {
    const code = url.charCodeAt(i);
    if (code === 0x28) opens += 1;
    else if (code === 0x29) closes += 1;
  }
  let end = url.length;
  while (end > 1 && CLOSERS.has(url[end - 1] as string)) {
    const last = url[end - 1];
    if (last === ")") {
      if (opens >= closes) break;
      closes -= 1;
    }
    end -= 1;
  }
  if (end < url.length) {
    trail = url.slice(end) + trail;
    url = url.slice(0, end);
  }
  return { url, trail };
}

/** A host a member could mean: a dotted name, "localhost" or a name under it, or an IPv6 literal. */
export function isPlausibleLinkHost(host: string): boolean {
  if (!host || host.endsWith(".")) return false;
  if (host === "localhost" || host.endsWith(".localhost") || host.startsWith("[")) return true;
  return host.includes(".");
}

/**
 * The absolute http or https URL a link text stands for, as the URL parser writes it, or nothing
 * for anything else: other schemes, a user name or password, an implausible host, or text that does
 * not parse. "www." gets "https://" in front.
 */
export function normalizeLinkUrl(text: string): string | undefined {
  if (typeof text !== "string") return undefined;
  let candidate = text.trim();
  if (!candidate) return undefined;
  if (/^www\./i.test(candidate)) candidate = `https://${candidate}`;
  let parsed: URL;
  try {
    parsed = new URL(candidate);
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  if (parsed.username || parsed.password) return undefined;
  if (!isPlausibleLinkHost(parsed.hostname)) return undefined;
  return parsed.href;
}

/** A whole `INLINE_MARKUP_PATTERN` token read as a markdown link, or nothing when it is not one. */
export function parseMarkdownLink(token: string): LinkToken | undefined {
  if (typeof token !== "string") return undefined;
  const match = MARKDOWN_LINK.exec(token);
  if (!match) return undefined;
  const href = normalizeLinkUrl(match[2] as string);
  if (!href) return undefined;
  return { type: "link", value: match[1] as string, href };
}

/**
 * Splits plain text into text and link tokens: every bare link that survives trimming and vetting
 * becomes a link showing the text as written; its trail and everything else stays text.
 */
export function splitLinks(text: string): Array<TextToken | LinkToken> {
  const tokens: Array<TextToken | LinkToken> = [];
  if (typeof text !== "string" || !text) return tokens;
  if (!LINK_HINT.test(text)) {
    tokens.push({ type: "text", value: text });
    return tokens;
  }
  let pending = "";
  let last = 0;
  // matchAll starts where the shared pattern's lastIndex stands; a caller's exec loop must not
  // move this one.
  URL_PATTERN.lastIndex = 0;
  for (const match of text.matchAll(URL_PATTERN)) {
    const { url, trail } = trimUrlPunctuation(match[0]);
    const href = normalizeLinkUrl(url);
    if (!href) continue;
    pending += text.slice(last, match.index);
    if (pending) tokens.push({ type: "text", value: pending });
    tokens.push({ type: "link", value: url, href });
    pending = trail;
    last = match.index + match[0].length;
  }
  pending += text.slice(last);
  if (pending) tokens.push({ type: "text", value: pending });
  return tokens;
}
