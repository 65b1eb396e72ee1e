import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { Button, type ButtonSize, type ButtonVariant } from "./Button";

const BASE =
  "inline-flex items-center justify-center gap-1.5 rounded-md font-medium transition-colors focus-visible:outline-hidden focus-visible:ring-2 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50";

function classesOf(element: HTMLElement): string[] {
  return [...element.classList].sort();
}

const tokens = (...lists: string[]) => lists.join(" ").split(" ").sort();

describe("Button", () => {
  test.each<{ size?: ButtonSize; variant?: ButtonVariant; classes: string }>([
    { classes: "h-9 px-4 text-sm bg-primary text-primary-foreground hover:bg-primary/90" },
    { size: "sm", variant: "ghost", classes: "h-8 px-3 text-sm text-muted-foreground hover:bg-accent hover:text-accent-foreground" },
    {
      size: "icon",
      variant: "outline",
      classes:
        "h-8 w-8 border border-border bg-background text-foreground shadow-xs hover:bg-accent hover:text-accent-foreground",
    },
  ])("size $size, variant $variant", ({ size, variant, classes }) => {
    render(<Button size={size} variant={variant}>Go</Button>);
    expect(classesOf(screen.getByRole("button"))).toEqual(tokens(BASE, classes));
  });

  test("the caller's conflicting classes win; type is button unless given; other attributes pass through", () => {
    const onClick = vi.fn();
    render(
      <>
        <Button className="h-12 bg-red-500 px-2" data-testid="plain" onClick={onClick}>
          One
        </Button>
        <Button type="submit" disabled data-testid="submit">
          Two
        </Button>
      </>,
    );
    const plain = screen.getByTestId("plain");
    expect(classesOf(plain)).toEqual(
      tokens(BASE, "h-12 px-2 text-sm bg-red-500 text-primary-foreground hover:bg-primary/90"),
    );
    expect(plain.getAttribute("type")).toBe("button");
    fireEvent.click(plain);
    expect(onClick).toHaveBeenCalledTimes(1);
    const submit = screen.getByTestId("submit") as HTMLButtonElement;
    expect([submit.type, submit.disabled]).toEqual(["submit", true]);
  });
});
