// The pairing panel's operations in the running page: the member's identity and the four pairing
// operations of this desktop (native) or this browser (the page's own client).
import { isNativeShell } from "../platform/bridge";
import { BROWSER_IDENTITY_KEY, getOrCreateIdentity } from "../platform/identity";
import { cancelPhonePairing, confirmPhonePairing, listenPairingEvents, startPhonePairing } from "./pairingApi";
import type { PairingPanelApi } from "./panelModel";

export const phonePairingPanelApi: PairingPanelApi = {
  identity: async () => (await getOrCreateIdentity()).publicKey,
  watchIdentity(changed) {
    // The desktop program's identity never changes under a running page; the browser's can, when
    // another tab of the page makes or imports one.
    if (isNativeShell() || typeof window === "undefined") return () => {};
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === BROWSER_IDENTITY_KEY) changed();
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  },
  start: startPhonePairing,
  confirm: confirmPhonePairing,
  cancel: cancelPhonePairing,
  listen: listenPairingEvents,
};
