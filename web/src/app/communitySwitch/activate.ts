import { switchCommunity } from "../../platform/communities";
import { replaceAddressWithoutJoinLink } from "./address";

/**
 * Makes a registered community active without telling the registry's listeners (the shell that
 * shows the old one must not render against the new one), and replaces the history entry by
 * home ("#/", empty state), without a join link's keys in the query. An origin that is not
 * registered fails and changes nothing.
 */
export function activateCommunity(hostOrigin: string): void {
  switchCommunity(hostOrigin, { notify: false });
  replaceAddressWithoutJoinLink("#/");
}
