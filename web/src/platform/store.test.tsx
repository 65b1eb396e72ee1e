import { describe, expect, test, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { createStore, useStore, useStoreSnapshot } from "./store";

describe("createStore", () => {
  test("loads on first read only, and again after reset", () => {
    const load = vi.fn(() => ({ n: 1 }));
    const store = createStore(load);
    expect(load).not.toHaveBeenCalled();
    const first = store.get();
    expect(store.get()).toBe(first);
    expect(load).toHaveBeenCalledTimes(1);
    store.reset();
    expect(store.get()).not.toBe(first);
    expect(load).toHaveBeenCalledTimes(2);
  });

  test("set, update and notify advance the version and call each listener once", () => {
    const store = createStore(() => 1);
    const heard: number[] = [];
    const listener = () => heard.push(store.get());
    store.subscribe(listener);
    store.subscribe(listener);
    store.set(2);
    expect(store.update((n) => n * 10)).toBe(20);
    store.notify();
    expect(heard).toEqual([2, 20, 20]);
    expect(store.version()).toBe(3);
  });

  test("a listener that leaves or throws while called keeps the round intact", () => {
    const store = createStore(() => 0);
    const calls: string[] = [];
    const leave = store.subscribe(() => {
      calls.push("leaves");
      leave();
    });
    store.subscribe(() => {
      calls.push("throws");
      throw new Error("listener failed");
    });
    store.subscribe(() => calls.push("last"));
    expect(() => store.set(1)).toThrow("listener failed");
    expect(store.get()).toBe(1);
    expect(calls).toEqual(["leaves", "throws", "last"]);
    calls.length = 0;
    expect(() => store.notify()).toThrow("listener failed");
    expect(calls).toEqual(["throws", "last"]);
  });
});

describe("store hooks", () => {
  test("useStore renders the value after set and notify; useStoreSnapshot only when the snapshot changes", () => {
    const store = createStore(() => ({ count: 0, label: "a" }));
    const renders = { value: 0, label: 0 };
    function Value() {
      renders.value += 1;
      return <p data-testid="value">{useStore(store).count}</p>;
    }
    function Label() {
      renders.label += 1;
      return <p data-testid="label">{useStoreSnapshot(store, () => store.get().label)}</p>;
    }
    render(
      <>
        <Value />
        <Label />
      </>,
    );
    act(() => store.set({ count: 1, label: "a" }));
    expect(screen.getByTestId("value").textContent).toBe("1");
    expect(renders).toEqual({ value: 2, label: 1 });
    act(() => {
      store.get().count = 5;
      store.notify();
    });
    expect(screen.getByTestId("value").textContent).toBe("5");
    act(() => {
      store.update((v) => ({ ...v, label: "b" }));
    });
    expect(screen.getByTestId("label").textContent).toBe("b");
    expect(renders.label).toBe(2);
  });
});
