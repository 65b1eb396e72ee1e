import { screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, test, vi } from "vitest";
import { pressAndRelease, wholeClick } from "../../../test/clicks";
import { BotDataAccessDialog } from "../../agents/profile/BotDataAccessDialog";
import { BotProfileEditor } from "../../agents/profile/BotProfileEditor";
import { ImageLightbox } from "../../chat/media/ImageLightbox";
import { renderWithQueries } from "../../directory/panels/testPanels";
import { ModalFrame } from "../../shell/dialogs/ModalFrame";

type Dialog = (onClose: () => void) => { node: ReactNode; backdrop: () => Element; inside: () => Element };

const DIALOGS: [string, Dialog][] = [
  [
    "the shell's dialog frame",
    (onClose) => ({
      node: (
        <ModalFrame testId="frame" title="Invite" onClose={onClose}>
          <input data-testid="frame-field" defaultValue="ann@example.com" />
        </ModalFrame>
      ),
      backdrop: () => screen.getByTestId("frame").parentElement!,
      inside: () => screen.getByTestId("frame-field"),
    }),
  ],
  [
    "the bot data-access dialog",
    (onClose) => ({
      node: <BotDataAccessDialog botId="scout" botLabel="Scout" memberKey={null} onClose={onClose} />,
      backdrop: () => screen.getByTestId("bot-data-access-overlay"),
      inside: () => screen.getByTestId("bot-data-access-modal"),
    }),
  ],
  [
    "the bot profile editor",
    (onClose) => ({
      node: <BotProfileEditor entry={{ id: "scout", label: "Scout" }} onClose={onClose} />,
      backdrop: () => screen.getByTestId("bot-profile-overlay"),
      inside: () => screen.getByTestId("bot-profile-name"),
    }),
  ],
  [
    "the image lightbox",
    (onClose) => ({
      node: <ImageLightbox src="data:image/png;base64,AA==" alt="cat" close={onClose} />,
      backdrop: () => screen.getByTestId("chat-image-lightbox"),
      inside: () => screen.getByTestId("chat-image-lightbox-img"),
    }),
  ],
];

describe("closing from the backdrop", () => {
  test.each(DIALOGS)("%s: a press inside released over the backdrop, or the other way round, keeps it; a whole click closes", (_, dialog) => {
    const onClose = vi.fn();
    const { node, backdrop, inside } = dialog(onClose);
    renderWithQueries(<>{node}</>);
    pressAndRelease(inside(), backdrop());
    pressAndRelease(backdrop(), inside());
    expect(onClose).not.toHaveBeenCalled();
    wholeClick(backdrop());
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
