import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { AddressInfo } from "node:net";
import { PAGE_POLICY_FILE } from "../../scripts/page-policy.mjs";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
};

export type ExtraRoute = (req: IncomingMessage, res: ServerResponse) => boolean | Promise<boolean>;

export interface RunningServer {
  origin: string;
  server: Server;
  close(): Promise<void>;
}

/**
 * Serves a built page on 127.0.0.1 at a free port; unknown paths get index.html, as in the program,
 * and a page built with its content-security policy beside it gets that policy with every HTML
 * answer, as the program sends it (the policy file itself is not one of the page's files).
 */
export async function serveDirectory(root: string, extra?: ExtraRoute): Promise<RunningServer> {
  const base = resolve(root);
  const policyFile = join(base, PAGE_POLICY_FILE);
  const policy = existsSync(policyFile) ? readFileSync(policyFile, "utf8").trim() : "";
  const handle = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    try {
      if (extra && (await extra(req, res))) return;
      const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
      let file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) {
        res.writeHead(403).end();
        return;
      }
      const info = await stat(file).catch(() => null);
      if (!info || info.isDirectory() || file === policyFile) file = join(base, "index.html");
      const body = await readFile(file);
      const headers: Record<string, string> = { "content-type": TYPES[extname(file)] ?? "application/octet-stream" };
      if (policy && extname(file) === ".html") headers["content-security-policy"] = policy;
      res.writeHead(200, headers);
      res.end(body);
    } catch (error) {
      if (!res.headersSent) res.writeHead(500);
      res.end(String(error));
    }
  };
  const server = createServer((req, res) => void handle(req, res));
  await listenOnFreePort(server);
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    server,
    close: () => closeServer(server),
  };
}

export function listenOnFreePort(server: Server): Promise<void> {
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => ok());
  });
}

export function closeServer(server: Server): Promise<void> {
  server.closeAllConnections();
  return new Promise((ok) => server.close(() => ok()));
}
