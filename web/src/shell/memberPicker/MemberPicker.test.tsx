import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import type { RosterMember } from "../../chat/memberLabels";
import { MemberPicker, PICKER_NO_MATCH_TEXT, PICKER_OFFLINE_TEXT } from "./MemberPicker";
import { tenantMemberEntryId } from "./options";

const ANN = "b".repeat(64);
const NIGHT_A = "c".repeat(64);
const NIGHT_B = "d".repeat(64);
const BOT_KEY = "f".repeat(64);

const roster: RosterMember[] = [
  { pubkey: ANN, displayName: "Ann Lee", appRole: "admin" },
  { pubkey: NIGHT_A, displayName: "Night Shift" },
  { pubkey: NIGHT_B, displayName: "Night  Shift" },
];
const botEntries = [{ id: "sales", label: "Sales Helper" }];
const agentPubkeys = new Map([["sales", BOT_KEY]]);

function Harness({ connected = true, exclude, onToggle }: { connected?: boolean; exclude?: string[]; onToggle?: (id: string) => void }) {
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const toggle = (id: string) => {
    onToggle?.(id);
    setSelected((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  };
  return (
    <MemberPicker
      botEntries={botEntries}
      rosterMembers={roster}
      connected={connected}
      agentPubkeys={agentPubkeys}
      excludePubkeys={exclude}
      selectedIds={selected}
      onToggle={toggle}
      testIdPrefix="invite"
    />
  );
}

const check = (slug: string) => screen.getByTestId(`invite-check-${slug}`) as HTMLInputElement;

describe("MemberPicker", () => {
  test("searches label and subtitle, and says so when nothing matches", () => {
    render(<Harness />);
    const list = screen.getByTestId("invite-list");
    expect(list.className).toContain("max-h-[13rem]");
    expect((screen.getByTestId("invite-search") as HTMLInputElement).placeholder).toBe("Search people or bots");
    fireEvent.change(screen.getByTestId("invite-search"), { target: { value: " ADMIN" } });
    expect(list.querySelectorAll("input[type=checkbox]")).toHaveLength(1);
    expect(screen.getByTestId("invite-ann-lee").textContent).toContain("admin");
    fireEvent.change(screen.getByTestId("invite-search"), { target: { value: "nobody" } });
    expect(list.textContent).toBe(PICKER_NO_MATCH_TEXT);
  });

  test("offline it offers only bots, and an empty list asks to connect", () => {
    render(<Harness connected={false} exclude={[BOT_KEY.toUpperCase()]} />);
    expect(screen.getByTestId("invite-list").textContent).toBe(PICKER_OFFLINE_TEXT);
  });

  test("the whole row and its checkbox toggle the option by id; kept keys are not offered", () => {
    const onToggle = vi.fn();
    render(<Harness onToggle={onToggle} exclude={[NIGHT_B.toUpperCase()]} />);
    fireEvent.click(screen.getByTestId("invite-ann-lee"));
    expect(check("ann-lee").checked).toBe(true);
    fireEvent.click(check("ann-lee"));
    expect(check("ann-lee").checked).toBe(false);
    fireEvent.click(screen.getByText("Sales Helper"));
    expect(check("sales-helper").checked).toBe(true);
    expect(onToggle.mock.calls).toEqual([[tenantMemberEntryId(ANN)], [tenantMemberEntryId(ANN)], ["sales"]]);
    expect(screen.getAllByTestId("invite-night-shift")).toHaveLength(1);
  });

  test("two labels that differ only in spacing share one slug", () => {
    render(<Harness />);
    expect(screen.getAllByTestId("invite-night-shift")).toHaveLength(2);
    expect(screen.getAllByTestId("invite-check-night-shift")).toHaveLength(2);
  });
});
