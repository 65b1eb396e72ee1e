// The page's content-security policy, in one place. It is made when the page is built, from that
// build's own values (the tenant domain, the isolated-computer host, the desktop viewer) and its
// own files (a hash of every script file and of every inline script of index.html, so a changed
// boot script keeps its policy), and written beside the page. Whoever serves the page sends it
// with the page document: the desktop program (which takes it into its asset record), its test
// host, and the browser tests' server.
import { createHash } from "node:crypto";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { isAbsolute, join } from "node:path";

/** The file beside the built page that holds its policy; it is not one of the page's files. */
export const PAGE_POLICY_FILE = "content-security-policy.txt";

/** "'sha256-<base64>'" of a text or bytes, as a policy names a script. */
export function scriptHash(content) {
  return `'sha256-${createHash("sha256").update(content).digest("base64")}'`;
}

const SCRIPT_ELEMENT = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;

/** The hashes of the inline scripts of an HTML text (elements with a `src` have none). */
export function inlineScriptHashes(html) {
  const hashes = [];
  for (const [, attributes, content] of html.matchAll(SCRIPT_ELEMENT)) {
    if (!/\bsrc\s*=/i.test(attributes)) hashes.push(scriptHash(content));
  }
  return hashes;
}

function originOf(url) {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "https:" || parsed.protocol === "http:" ? parsed.origin : "";
  } catch {
    return "";
  }
}

/**
 * The policy text. Scripts only from the page's own files and the hashed inline scripts, with
 * WebAssembly (event verification) and the page's workers (made from blobs); inline styles (the
 * launch style, the kit's); no plugins, no base address, no framing of the page. Frames only for
 * the desks the community may name: its own origin and every community of the tenant domain, the
 * desktop viewer's, the isolated-computer pool's, and this computer (a community or desk on
 * loopback). The whiteboard kit frames nothing.
 */
export function pagePolicy({ tenantHost = "", isolatedComputerHost = "", computerDesktopUrl = "", scriptHashes = [] }) {
  const tenant = tenantHost.trim().toLowerCase();
  const pool = isolatedComputerHost.trim().toLowerCase();
  const frames = [
    ...(tenant ? [`https://${tenant}`, `https://*.${tenant}`] : []),
    originOf(computerDesktopUrl.trim()),
    pool ? `https://${pool}` : "",
    "http://127.0.0.1:*",
    "http://localhost:*",
  ].filter(Boolean);
  return [
    ["script-src", "'self'", "'wasm-unsafe-eval'", ...new Set(scriptHashes)],
    ["worker-src", "'self'", "blob:"],
    ["style-src", "'self'", "'unsafe-inline'"],
    ["object-src", "'none'"],
    ["base-uri", "'none'"],
    ["frame-ancestors", "'none'"],
    ["frame-src", ...new Set(frames)],
  ]
    .map((directive) => directive.join(" "))
    .join("; ");
}

function filesUnder(dir, prefix = "") {
  return readdirSync(join(dir, prefix), { withFileTypes: true }).flatMap((entry) => {
    const path = prefix ? `${prefix}/${entry.name}` : entry.name;
    return entry.isDirectory() ? filesUnder(dir, path) : [path];
  });
}

/** Paths in the order the program's asset record lists its scripts: by path without regard to case. */
function byPathIgnoringCase(a, b) {
  const [la, lb] = [a.toLowerCase(), b.toLowerCase()];
  if (la !== lb) return la < lb ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The hashes of a built page: its script files (in the record's order), then index.html's inline scripts. */
export function builtPageScriptHashes(dir) {
  const scripts = filesUnder(dir)
    .filter((path) => /\.m?js$/.test(path))
    .sort(byPathIgnoringCase)
    .map((path) => scriptHash(readFileSync(join(dir, path))));
  return [...scripts, ...inlineScriptHashes(readFileSync(join(dir, "index.html"), "utf8"))];
}

/** A text build value the resolved config defines on import.meta.env; "" when it defines none. */
export function definedBuildValue(config, name) {
  const text = config.define?.[`import.meta.env.${name}`];
  if (typeof text !== "string") return "";
  try {
    const value = JSON.parse(text);
    return typeof value === "string" ? value : "";
  } catch {
    return "";
  }
}

/**
 * The build step: once the page is written, its policy goes into PAGE_POLICY_FILE beside it, made
 * from the build values the build defines (a test build's, too) and the files it wrote.
 */
export function pagePolicyPlugin() {
  let config;
  return {
    name: "tavrin-page-policy",
    apply: "build",
    configResolved(resolved) {
      config = resolved;
    },
    closeBundle() {
      const dir = isAbsolute(config.build.outDir) ? config.build.outDir : join(config.root, config.build.outDir);
      // A build that failed wrote no page, and has nothing to describe.
      if (!existsSync(join(dir, "index.html"))) return;
      const policy = pagePolicy({
        tenantHost: definedBuildValue(config, "VITE_TENANT_HOST"),
        isolatedComputerHost: definedBuildValue(config, "VITE_ISOLATED_COMPUTER_HOST"),
        computerDesktopUrl: definedBuildValue(config, "VITE_COMPUTER_DESKTOP_URL"),
        scriptHashes: builtPageScriptHashes(dir),
      });
      writeFileSync(join(dir, PAGE_POLICY_FILE), policy);
    },
  };
}
