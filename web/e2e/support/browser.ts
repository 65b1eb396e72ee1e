import { chromium, type Browser } from "playwright-core";
import { existsSync } from "node:fs";

// Debian's Chromium; the browsers Playwright would download cannot be fetched on these machines.
const CHROMIUM = process.env.TAVRIN_CHROMIUM ?? "/usr/lib/chromium/chromium";

export interface RunningBrowser {
  browser: Browser;
  close(): Promise<void>;
}

/** A host name the browser must reach on a loopback port (a remote-mode test tenant). */
export interface MappedHost {
  host: string;
  port: number;
  /** Base64 SHA-256 of the key of the certificate the host serves: accepted, and no other. */
  spki?: string;
}

export interface LaunchOptions {
  /** Each host goes to 127.0.0.1 at its port; a tenant handle serves as it is. */
  hosts?: MappedHost[];
}

export async function launchChromium({ hosts = [] }: LaunchOptions = {}): Promise<RunningBrowser> {
  if (!existsSync(CHROMIUM)) throw new Error(`Chromium not found at ${CHROMIUM} (set TAVRIN_CHROMIUM)`);
  const mapped = hosts.filter((h) => h.host && !/^127\.0\.0\.1(:|$)/.test(h.host));
  const rules = mapped.map((h) => `MAP ${h.host} 127.0.0.1:${h.port}`);
  const spkis = [...new Set(mapped.flatMap((h) => (h.spki ? [h.spki] : [])))];
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      // The rules also carry the port: the page asks for https://host and reaches the tenant.
      ...(rules.length ? [`--host-resolver-rules=${rules.join(", ")}`] : []),
      ...(spkis.length ? [`--ignore-certificate-errors-spki-list=${spkis.join(",")}`] : []),
    ],
  });
  // launch() gives every run a fresh temporary profile and removes it on close.
  return { browser, close: () => browser.close() };
}
