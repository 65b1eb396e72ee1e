import { afterEach, describe, expect, test, vi } from "vitest";
import { clearBotDisplayNames, knownBotDisplayName } from "../../chat/botNames";
import { shareBotDisplayName } from "./shareBotDisplayName";

const client = vi.hoisted(() => ({ putBotDisplayName: vi.fn() }));
vi.mock("../../directory/client", async (original) => ({ ...(await original<typeof import("../../directory/client")>()), ...client }));

afterEach(() => clearBotDisplayNames());

describe("shareBotDisplayName", () => {
  test("remembered under the canonical id and written to the directory for it", async () => {
    client.putBotDisplayName.mockResolvedValue({});
    await shareBotDisplayName("zezi-voz", " Oyster ", "a".repeat(64));
    expect(knownBotDisplayName("ostra")).toBe("Oyster");
    expect(client.putBotDisplayName).toHaveBeenCalledWith(expect.objectContaining({ pubkey: "a".repeat(64) }), "ostra", "Oyster");
  });

  test("a refusal is ignored; without a member key only this page learns the name", async () => {
    client.putBotDisplayName.mockRejectedValue(new Error("admin_required"));
    await expect(shareBotDisplayName("Scout", "Scout One", "a".repeat(64))).resolves.toBeUndefined();
    expect(knownBotDisplayName("scout")).toBe("Scout One");
    client.putBotDisplayName.mockClear();
    await shareBotDisplayName("rev", "Rev", null);
    expect(client.putBotDisplayName).not.toHaveBeenCalled();
    expect(knownBotDisplayName("rev")).toBe("Rev");
  });
});
