// What a scenario drives the app with. The desktop suite implements it over WebKitWebDriver
// (test/desktop/app/app-driver.mjs), the browser tests over Playwright
// (web/e2e/support/app-driver.ts), so one scenario runs in both.
import type { Tenant } from "../../tenant/client.d.mts";

export interface WaitOptions {
  /** Default 30,000 ms. */
  timeoutMs?: number;
}

export interface AppDriver {
  /** "desktop" (the real program) or "chromium" (the page in a plain browser). */
  readonly runtime: "desktop" | "chromium";
  /**
   * Runs `body`, the body of an async function, in the page with `args` bound to the given values;
   * resolves with its result (JSON), rejects with what it threw.
   */
  run<T = unknown>(body: string, ...args: unknown[]): Promise<T>;
  /** Waits until an element with the test id is in the document. */
  waitFor(testId: string, options?: WaitOptions): Promise<void>;
  /** Waits until no element with the test id is in the document. */
  waitGone(testId: string, options?: WaitOptions): Promise<void>;
  /** Waits until `expression` (page script) is truthy; resolves with its value. */
  waitUntil<T = unknown>(expression: string, options?: WaitOptions & { args?: unknown[] }): Promise<T>;
  /** The text of the element with the test id, or null when there is none. */
  text(testId: string): Promise<string | null>;
  /** Clicks the element with the test id as a user would. */
  click(testId: string): Promise<void>;
  /**
   * Presses the primary button at `from` and moves it to `to` in a few steps, then lets go, as a
   * mouse would (points in CSS pixels from the centre of the element with the test id).
   */
  drag(testId: string, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void>;
  /** Replaces the value of the input with the test id by `text`, typed; with `submit` presses Enter. */
  type(testId: string, text: string, options?: { submit?: boolean }): Promise<void>;
  /**
   * Presses keys as the keyboard would, in the window: one key ("Escape", "Enter", a character)
   * after held modifiers joined by "+" ("Control+,", "Control+Shift+k").
   */
  press(keys: string): Promise<void>;
  /** Sets the address's hash (a route of the app). */
  go(hash: string): Promise<void>;
  reload(): Promise<void>;
  /**
   * Ends the program and starts it again on the same data directory, then waits for the sidebar
   * (in Chromium: the page loaded afresh in the same profile).
   */
  restart(): Promise<void>;
  /** The member key the page signs with. */
  pubkey(): Promise<string>;
  /** Brings the program's minimised window back and to the front (the desktop only). */
  showWindow?(): Promise<void>;
  /** Saves a picture of the window as `<name>.png` in the suite's screenshot folder; its path. */
  screenshot(name: string): Promise<string>;
  /**
   * Desktop only: ends the program, starts it again with its page held back, saves a picture of
   * its window before the page has painted (`<name>.png`), then lets the page load and waits for
   * the sidebar; the picture's path.
   */
  firstFrame?(name: string): Promise<string>;
  /** Desktop only: the CPU time (seconds) the program's page process has used so far. */
  pageCpuSeconds?(): Promise<number>;
  /**
   * Hands the file input with the test id the file at `path`, as a file chooser's answer does (a
   * driven window opens no chooser of its own: the driver answers for it).
   */
  attachFile(testId: string, path: string): Promise<void>;
}

/** The native notifications shown so far (the desktop's notification daemon). */
export interface NotificationLog {
  list(): Promise<{ title: string; body: string }[]>;
}

export interface ScenarioContext {
  app: AppDriver;
  /** The build's own community: host "tavrin.test", active at the first start. */
  a: Tenant;
  /** A second community, "team-b.tavrin.test", registered on the device. */
  b: Tenant;
  /** A community on this computer (a loopback port, no host name); the desktop only. */
  local?: Tenant;
  /** The update host: its feed answers 204 (nothing newer) until set; the desktop only. */
  updates?: Tenant;
  /** Only where the runtime has a notification daemon (the desktop). */
  notifications?: NotificationLog;
  /** Only where the system's handler of web addresses is a recorder (the desktop). */
  opened?: OpenedUrls;
}

/** The addresses handed to the system's handler of web addresses so far, oldest first. */
export interface OpenedUrls {
  list(): Promise<string[]>;
}

export interface Scenario {
  /** Short name: the test's name and its screenshot's. */
  name: string;
  /** What it shows, one line. */
  title: string;
  /** Where it runs; both by default. */
  runtimes?: ("desktop" | "chromium")[];
  run(context: ScenarioContext): Promise<void>;
}
