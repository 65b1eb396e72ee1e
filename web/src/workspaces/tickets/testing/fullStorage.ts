import { vi } from "vitest";

/** Local storage that reads as usual and refuses every write as a full quota does. */
export function fillLocalStorage(message = "The quota has been exceeded."): () => void {
  const real = window.localStorage;
  const full = new Proxy(real, {
    get: (target, key) =>
      key === "setItem"
        ? () => {
            throw new DOMException(message, "QuotaExceededError");
          }
        : typeof Reflect.get(target, key) === "function"
          ? (Reflect.get(target, key) as (...a: unknown[]) => unknown).bind(target)
          : (Reflect.get(target, key) as unknown),
  });
  const spy = vi.spyOn(window, "localStorage", "get").mockReturnValue(full);
  return () => spy.mockRestore();
}
