// Join links (an https link to a community host, path "/join", query keys "code" and "host") in
// the page's address and in text a member pastes.
import { DEFAULT_TENANT_HOST } from "../../platform/buildConfig";
import {
  activeCommunity,
  communityFromHost,
  communityHostForSlug,
  hostFromUrl,
  hostOriginForHost,
  isCommunityHost,
  type CommunityHost,
} from "../../platform/communities";
import { resolveServiceConfig } from "../../platform/serviceConfig";
import { directoryErrorCode, type DirectoryContext } from "../client";

/** The example community host: the placeholder of the community field and part of an error text. */
export const JOIN_HOST_EXAMPLE = `your-community.${DEFAULT_TENANT_HOST}`;

export interface JoinLink {
  code: string | null;
  host: string | null;
}

export const NO_JOIN_LINK: Readonly<JoinLink> = Object.freeze({ code: null, host: null });

/** "code" and "host" of a query text; values trimmed, empty ones absent, the host normalised. */
export function readJoinParams(query: string): JoinLink {
  const params = new URLSearchParams(query.startsWith("?") ? query.slice(1) : query);
  const code = (params.get("code") ?? "").trim();
  const host = hostFromUrl(params.get("host") ?? "");
  return { code: code === "" ? null : code, host: host === "" ? null : host };
}

/** The hash text after its first "?", or "". */
function hashQuery(hash: string): string {
  const mark = hash.indexOf("?");
  return mark < 0 ? "" : hash.slice(mark + 1);
}

/** Each key from the hash's query when it has it, else from the address's query. */
function joinLinkOf(search: string, hash: string): JoinLink {
  const fromQuery = readJoinParams(search);
  const fromHash = readJoinParams(hashQuery(hash));
  return { code: fromHash.code ?? fromQuery.code, host: fromHash.host ?? fromQuery.host };
}

/** The community host of a host text, or null when it is not one. */
export function communityHostOf(text: string): string | null {
  const host = hostFromUrl(text);
  return host !== "" && isCommunityHost(host) ? host : null;
}

/** Registers the community of a community host and makes it active; null for any other host. */
export function activateCommunityForHost(host: string): CommunityHost | null {
  return communityFromHost(host);
}

/**
 * The join link of the address. A host in it registers its community and makes it active (the
 * shell then changes community).
 */
export function readJoinLinkFromLocation(location: Pick<Location, "search" | "hash"> = window.location): JoinLink {
  const link = joinLinkOf(location.search, location.hash);
  if (link.host !== null) activateCommunityForHost(link.host);
  return link;
}

const LINK_SHAPES = [/^[a-z][a-z0-9+.-]*:\/\//i, /[?&](?:code|host)=/i, /\/join(?:[?#]|$)/i];

export function looksLikeJoinLink(text: string): boolean {
  const trimmed = text.trim();
  return LINK_SHAPES.some((shape) => shape.test(trimmed));
}

// A base that is no community host, for links pasted without a scheme.
const PASTE_BASE = "https://paste.invalid/";

/** Code and host of pasted text: a join link's keys (its own host when a community host), else the text as the code. */
export function parseInviteInput(text: string): JoinLink {
  const trimmed = text.trim();
  if (trimmed === "") return { ...NO_JOIN_LINK };
  if (!looksLikeJoinLink(trimmed)) return { code: trimmed, host: null };
  let url: URL;
  try {
    url = new URL(trimmed, PASTE_BASE);
  } catch {
    return { code: trimmed, host: null };
  }
  const link = joinLinkOf(url.search, url.hash);
  return { code: link.code, host: link.host ?? communityHostOf(url.host) };
}

/** What the code field takes from typed or pasted text: the code upper-cased, and a link's host. */
export function normalizeInviteInput(text: string): { code: string; host: string | null } {
  if (!looksLikeJoinLink(text)) return { code: text.toUpperCase(), host: null };
  const parsed = parseInviteInput(text);
  return { code: (parsed.code ?? text).toUpperCase(), host: parsed.host };
}

/** The host field's first value: the given host, a pasted link's host, the active community's unless it is the default one. */
export function initialJoinHost(host: string | null | undefined, code: string | null | undefined): string {
  const given = hostFromUrl(host ?? "");
  if (given !== "") return given;
  const fromCode = looksLikeJoinLink(code ?? "") ? parseInviteInput(code ?? "").host : null;
  if (fromCode !== null) return fromCode;
  const active = activeCommunity().host;
  return active !== DEFAULT_TENANT_HOST ? active : "";
}

export function initialJoinFields(code: string | null | undefined, host: string | null | undefined): { code: string; host: string } {
  return { code: normalizeInviteInput(code ?? "").code, host: initialJoinHost(host, code) };
}

/** The directory of the community host in `text`, for `pubkey`; a text that is no community host is refused. */
export function directoryContextForHost(text: string, pubkey: string): DirectoryContext {
  const host = hostFromUrl(text);
  if (host === "" || !isCommunityHost(host)) {
    throw new Error(`Not a community Host: ${host !== "" ? host : text.trim()}. Use something like ${JOIN_HOST_EXAMPLE}`);
  }
  const config = resolveServiceConfig(hostOriginForHost(host).replace(/^http/, "ws"));
  return { directoryHttpUrl: config.directoryHttpUrl, communityHost: config.kavelPublicHost, pubkey };
}

/** The text of a failed redemption on `communityHost`. */
export function redeemErrorMessage(error: unknown, communityHost: string): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if ((directoryErrorCode(error) ?? message) === "invite_not_found") {
    return (
      `Invite not found on ${communityHost}. Morvale codes live on ${communityHostForSlug("morvale")}` +
      " — enter that Host in Community URL (or open a join link with host=) before redeeming."
    );
  }
  return message !== "" ? message : "Redeem failed";
}
