import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { installFakeDirectory } from "../../../test/fake-directory";
import { saveInstalledPluginIds } from "../../workspaces/plugins/installed";
import { INCOMING_POLL_MS, RINGCENTRAL_PLUGIN_ID } from "./incomingCall";
import { RingCentralIncomingCalls } from "./RingCentralIncomingCalls";

const KEY = "c".repeat(64);
const TENANT = "wss://acme.test";
const RINGING = { phoneSystem: { provider: "ringcentral" }, calls: [{ id: "c1", userPubkey: KEY, from: "+1 555 0100", status: "ringing" }] };

afterEach(() => vi.useRealTimers());

test("a poll that fails after a ringing one takes the call off the screen; the next good one brings it back", async () => {
  vi.useFakeTimers();
  const directory = installFakeDirectory();
  const answers = [{ body: RINGING }, { status: 503, body: { error: "unavailable" } }, { body: RINGING }];
  directory.route("GET /plugins/ringcentral/incoming", () => answers.shift() ?? { body: RINGING });
  saveInstalledPluginIds(TENANT, KEY, [RINGCENTRAL_PLUGIN_ID]);
  render(
    <QueryClientProvider client={new QueryClient()}>
      <RingCentralIncomingCalls directoryHttpUrl="https://acme.test/directory" communityHost="acme.test" tenantUrl={TENANT} memberKey={KEY} />
    </QueryClientProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(screen.getByTestId("incoming-call-from").textContent).toBe("+1 555 0100");
  await act(() => vi.advanceTimersByTimeAsync(INCOMING_POLL_MS));
  expect(directory.requests).toHaveLength(2);
  expect(screen.queryByTestId("incoming-call-surface")).toBeNull();
  await act(() => vi.advanceTimersByTimeAsync(INCOMING_POLL_MS));
  expect(screen.getByTestId("incoming-call-surface")).toBeTruthy();
});
