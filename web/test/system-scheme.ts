// A stand-in for the operating system's colour scheme as the page sees it through matchMedia.
import { vi } from "vitest";

export interface FakeSystemScheme {
  /** Changes the preference and tells the listeners, as the system does on a flip. */
  flip(dark: boolean): void;
  /** How many change listeners are attached right now. */
  listenerCount(): number;
}

export function fakeSystemScheme(dark: boolean): FakeSystemScheme {
  let prefersDark = dark;
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return prefersDark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  vi.spyOn(window, "matchMedia").mockImplementation((media: string) =>
    media === query.media ? (query as unknown as MediaQueryList) : ({ matches: false, media } as MediaQueryList),
  );
  return {
    flip(next) {
      prefersDark = next;
      for (const listener of [...listeners]) listener();
    },
    listenerCount: () => listeners.size,
  };
}
