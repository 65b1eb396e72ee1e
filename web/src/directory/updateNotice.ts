// One background update check per page load, in the desktop build only: an update this install can
// take is offered by the floating notice until the member installs it or puts it off.
import { useCallback, useEffect, useState } from "react";
import { isNativeShell } from "../platform/bridge";
import { checkForUpdate, installUpdate, type UpdateHandle } from "../platform/updateCheck";
import { updateErrorMessage } from "../platform/updateTexts";

// Set once the check has started and never cleared: a shell mounted again after a community
// switch does not check again.
let backgroundCheckStarted = false;

export interface UpdateNoticeState {
  pendingUpdate: UpdateHandle | null;
  pendingVersion: string | null;
  installing: boolean;
  error: string | null;
}

export interface UpdateNotice extends UpdateNoticeState {
  install(): void;
  dismiss(): void;
}

const NOTHING: UpdateNoticeState = { pendingUpdate: null, pendingVersion: null, installing: false, error: null };

export function useUpdateNotice(): UpdateNotice {
  const [state, setState] = useState<UpdateNoticeState>(NOTHING);

  useEffect(() => {
    if (!isNativeShell() || backgroundCheckStarted) return;
    backgroundCheckStarted = true;
    // Not cancelled on clean-up: the flag lets only this mount check, so its answer must land.
    checkForUpdate().then(
      (result) => {
        if (result.available && result.update && result.version && result.classification.canInstall) {
          setState({ ...NOTHING, pendingUpdate: result.update, pendingVersion: result.version });
        }
      },
      (failure: unknown) => console.warn("[updater] background check failed:", updateErrorMessage(failure)),
    );
  }, []);

  const { pendingUpdate } = state;
  const install = useCallback(() => {
    if (!pendingUpdate) return;
    setState((now) => ({ ...now, installing: true, error: null }));
    // On success the program restarts; only a failure comes back here.
    installUpdate(pendingUpdate).catch((failure: unknown) => {
      setState((now) => ({ ...now, installing: false, error: updateErrorMessage(failure) }));
    });
  }, [pendingUpdate]);

  const dismiss = useCallback(() => setState(NOTHING), []);

  return { ...state, install, dismiss };
}
