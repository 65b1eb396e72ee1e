// The chat socket the document's boot script opens on a first start, written into index.html by
// the page build: the relay of the build's community as the page itself resolves it on a device
// where nothing is stored yet (the default community's host, ws on this computer and wss
// elsewhere), and the relay URL its login names (the same; none for a relay on an internal host,
// which is reached through the build's relay URL and logs in under another one, so the page logs
// in there itself).
import { definedBuildValue } from "./page-policy.mjs";

const LOOPBACK = new Set(["localhost", "127.0.0.1", "::1"]);

function hostNameOf(host) {
  if (host.startsWith("[")) return host.slice(1, host.indexOf("]"));
  return host.indexOf(":") === host.lastIndexOf(":") ? host.split(":")[0] : host;
}

function normalized(url) {
  if (/^wss?:\/\//i.test(url)) return url;
  return /^https?:\/\//i.test(url) ? `ws${url.slice(4)}` : `ws://${url}`;
}

/** `{url, relay}` of the build's community; null when the build names none. */
export function defaultChatSocket({ tenantUrl = "", tenantHost = "" }) {
  const configured = tenantUrl.trim();
  let host = tenantHost.trim().toLowerCase();
  if (configured !== "") {
    try {
      host = new URL(configured.replace(/^ws/i, "http")).host;
    } catch {
      // The tenant host, as the page falls back to.
    }
  }
  if (host === "") return null;
  const name = hostNameOf(host);
  if (configured !== "" && (name === "relay" || name.endsWith(".internal"))) return { url: normalized(configured), relay: "" };
  const url = `${LOOPBACK.has(name) ? "ws" : "wss"}://${host}`;
  return { url, relay: url };
}

/** Where index.html's boot script takes it; without this step it opens nothing itself. */
export const DEFAULT_CHAT_SOCKET_MARK = "/* default chat socket */ null";

/** Where index.html's boot script takes the address of the event checks' module (null: none). */
export const EVENT_CHECKS_MODULE_MARK = "/* event checks module */ null";

/** The address of the event checks' module among a build's files (`base` + its file name); null without one. */
export function eventChecksModuleUrl(bundle, base = "/") {
  for (const file of Object.values(bundle ?? {})) {
    if (file.type !== "asset") continue;
    const names = [...(file.originalFileNames ?? []), ...(file.names ?? [])];
    if (names.some((name) => /(^|\/)secp256k1\.wasm$/.test(name))) return `${base}${file.fileName}`;
  }
  return null;
}

/** The build step that writes the build's chat socket into the boot script. */
export function bootChatSocketPlugin() {
  let config;
  return {
    name: "tavrin-boot-chat-socket",
    configResolved(resolved) {
      config = resolved;
    },
    transformIndexHtml(html) {
      const socket = defaultChatSocket({
        tenantUrl: definedBuildValue(config, "VITE_TENANT_URL"),
        tenantHost: definedBuildValue(config, "VITE_TENANT_HOST"),
      });
      // As script text inside the document: no "<" that could end the element.
      return html.replace(DEFAULT_CHAT_SOCKET_MARK, JSON.stringify(socket).replace(/</g, "\\u003c"));
    },
  };
}

/** The build step that writes the address of the event checks' module into the boot script. */
export function bootEventChecksPlugin() {
  let config;
  return {
    name: "tavrin-boot-event-checks",
    apply: "build",
    configResolved(resolved) {
      config = resolved;
    },
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const url = eventChecksModuleUrl(ctx.bundle, config.base);
        return html.replace(EVENT_CHECKS_MODULE_MARK, JSON.stringify(url).replace(/</g, "\\u003c"));
      },
    },
  };
}
