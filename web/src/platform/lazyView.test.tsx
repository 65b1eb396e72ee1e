import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { lazyView } from "./lazyView";

describe("lazyView", () => {
  test("shows the fallback until the module has come, then the view with the props given; the module is loaded once", async () => {
    let loads = 0;
    let arrive!: () => void;
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    const Greeting = lazyView(
      async () => {
        loads += 1;
        await arrived;
        return ({ name }: { name: string }) => <p>Hello {name}</p>;
      },
      <p>Loading…</p>,
    );
    const { rerender } = render(<Greeting name="Ana" />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    arrive();
    expect((await screen.findByText("Hello Ana")).textContent).toBe("Hello Ana");
    rerender(<Greeting name="Rui" />);
    expect(screen.getByText("Hello Rui")).toBeTruthy();
    render(<Greeting name="Eva" />);
    expect(screen.getByText("Hello Eva")).toBeTruthy();
    expect(loads).toBe(1);
  });
});
