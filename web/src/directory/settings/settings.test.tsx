import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { SegmentedControl, SettingsSection, SettingsSelect, SettingsSwitch, SettingsTextInput, SettingsToggleRow } from ".";

describe("settings building blocks", () => {
  test.each([
    { name: "an enabled switch that is off", checked: false, disabled: false, calls: [[true]] },
    { name: "an enabled switch that is on", checked: true, disabled: false, calls: [[false]] },
    { name: "a disabled switch", checked: true, disabled: true, calls: [] },
  ])("$name: click", ({ checked, disabled, calls }) => {
    const onChange = vi.fn();
    render(<SettingsSwitch checked={checked} disabled={disabled} onChange={onChange} testId="s" label="Sounds" />);
    const toggle = screen.getByRole("switch", { name: "Sounds" });
    expect(toggle).toBe(screen.getByTestId("s"));
    expect([toggle.getAttribute("aria-checked"), toggle.getAttribute("aria-disabled")]).toEqual([String(checked), String(disabled)]);
    fireEvent.click(toggle);
    expect(onChange.mock.calls).toEqual(calls);
  });

  test.each(["comfortable", "compact"])("a segmented control on %s presses exactly that segment", (value) => {
    const onChange = vi.fn();
    const options = [
      { id: "comfortable", label: "Comfortable" },
      { id: "compact", label: "Compact" },
    ];
    render(<SegmentedControl value={value} onChange={onChange} options={options} testId="layout" label="Thread layout" />);
    const group = screen.getByRole("group", { name: "Thread layout" });
    const pressed = [...group.querySelectorAll("button")].filter((b) => b.getAttribute("aria-pressed") === "true");
    expect(pressed.map((b) => b.dataset.testid)).toEqual([`layout-${value}`]);
    fireEvent.click(screen.getByTestId("layout-compact"));
    expect(onChange).toHaveBeenCalledWith("compact");
  });

  test.each([
    { title: undefined, description: undefined, heading: null, text: [] },
    { title: "Identity", description: undefined, heading: "Identity", text: ["Identity"] },
    { title: undefined, description: "Only on this device.", heading: null, text: ["Only on this device."] },
  ])("a section with title $title and description $description", ({ title, description, heading, text }) => {
    render(
      <SettingsSection title={title} description={description} testId="section">
        <div>row</div>
      </SettingsSection>,
    );
    const section = screen.getByTestId("section");
    expect(screen.queryByRole("heading")?.textContent ?? null).toBe(heading);
    // Without either, the bordered box is the section's only child.
    expect(section.children.length).toBe(text.length === 0 ? 1 : 2);
    for (const t of text) expect(screen.getByText(t)).toBeTruthy();
  });

  test("a toggle row's switch is named by the row's label and carries the test id", () => {
    const onChange = vi.fn();
    render(<SettingsToggleRow label="Desktop alerts" description="When a message arrives" checked={false} onChange={onChange} testId="t" />);
    fireEvent.click(screen.getByRole("switch", { name: "Desktop alerts" }));
    expect(onChange).toHaveBeenCalledWith(true);
    expect(screen.getByTestId("t").getAttribute("role")).toBe("switch");
    expect(screen.getByText("When a message arrives")).toBeTruthy();
  });

  test("a text input and a select hand on the new value", () => {
    const onText = vi.fn();
    const onPick = vi.fn();
    render(
      <>
        <SettingsTextInput value="a" onChange={onText} testId="name" type="email" placeholder="you@example.com" />
        <SettingsSelect value="away" onChange={onPick} testId="presence" options={[{ value: "online", label: "online" }, { value: "away", label: "away" }]} />
      </>,
    );
    const input = screen.getByTestId("name") as HTMLInputElement;
    expect([input.type, input.placeholder]).toEqual(["email", "you@example.com"]);
    fireEvent.change(input, { target: { value: "ab" } });
    expect(onText).toHaveBeenCalledWith("ab");
    const select = screen.getByTestId("presence") as HTMLSelectElement;
    expect(select.value).toBe("away");
    fireEvent.change(select, { target: { value: "online" } });
    expect(onPick).toHaveBeenCalledWith("online");
  });
});
