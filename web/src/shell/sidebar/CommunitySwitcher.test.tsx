import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { getHostRegistry, registerCommunity, switchCommunityNotify } from "../../platform/communities";
import { CommunitySwitcher, runUnlessHandled } from "./CommunitySwitcher";

test("choosing another community asks the shell first; the add entry opens hosted communities", async () => {
  const alpha = registerCommunity({ slug: "alpha", name: "Alpha", host: "alpha.example.test" });
  const loco = registerCommunity({ slug: "loco", name: "Loco", host: "127.0.0.1:4100" });
  switchCommunityNotify(alpha.hostOrigin);
  const onSwitch = vi.fn().mockReturnValueOnce(true).mockReturnValueOnce(undefined);
  const onAdd = vi.fn();
  render(<CommunitySwitcher communities={[alpha, loco]} onSwitchCommunity={onSwitch} onOpenHostedCommunities={onAdd} />);
  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.click(screen.getByTestId("community-switcher-option-loco"));
  expect(onSwitch).toHaveBeenCalledWith(loco.hostOrigin);
  expect(getHostRegistry().activeHostOrigin).toBe(alpha.hostOrigin);
  expect(screen.queryByTestId("community-switcher-menu")).toBeNull();

  fireEvent.click(screen.getByTestId("community-switcher-current"));
  const active = await screen.findByTestId("community-switcher-option-alpha");
  expect(active.getAttribute("data-active")).toBe("true");
  fireEvent.click(active);
  expect(onSwitch).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.click(screen.getByTestId("community-switcher-option-loco"));
  await waitFor(() => expect(getHostRegistry().activeHostOrigin).toBe(loco.hostOrigin));

  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.mouseDown(document.body);
  expect(screen.queryByTestId("community-switcher-menu")).toBeNull();
  fireEvent.click(screen.getByTestId("community-switcher-current"));
  fireEvent.click(screen.getByTestId("community-switcher-add"));
  expect(onAdd).toHaveBeenCalledTimes(1);
  expect(screen.queryByTestId("community-switcher-menu")).toBeNull();
});

test.each([
  [true, false],
  ["true", true],
  [1, true],
  [undefined, true],
])("runUnlessHandled with a handler answering %j runs the action: %j", (answer, runs) => {
  const action = vi.fn();
  runUnlessHandled("x", action, () => answer);
  expect(action).toHaveBeenCalledTimes(runs ? 1 : 0);
});
