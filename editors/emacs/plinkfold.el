;;; plinkfold.el --- plinkfold-lsp for MML songs through eglot  -*- lexical-binding: t -*-
;; Load it from init.el: (load "/path/to/editors/emacs/plinkfold.el")

(define-derived-mode plinkfold-mml-mode prog-mode "MML"
  "Major mode for plinkfold MML songs; plinkfold-lsp does the rest."
  (setq-local comment-start "; ")
  (setq-local comment-start-skip ";+\\s-*"))

(add-to-list 'auto-mode-alist '("\\.mml\\'" . plinkfold-mml-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(plinkfold-mml-mode "plinkfold-lsp" "--stdio")))

(add-hook 'plinkfold-mml-mode-hook #'eglot-ensure)

(defun plinkfold--command (command &rest more)
  "Run the server's COMMAND on the current buffer, with MORE arguments."
  (eglot-execute-command (eglot--current-server-or-lose) command
                         (vconcat (list (eglot--path-to-uri (buffer-file-name))) more)))

(defun plinkfold-play () "Play the song." (interactive) (plinkfold--command "plinkfold.play"))
(defun plinkfold-play-here () "Play from point." (interactive)
       (plinkfold--command "plinkfold.playFromCursor" (eglot--pos-to-lsp-position)))
(defun plinkfold-stop () "Stop playing." (interactive)
       (eglot-execute-command (eglot--current-server-or-lose) "plinkfold.stop" []))
(defun plinkfold-export-wav () "Export a WAV file beside the song." (interactive)
       (plinkfold--command "plinkfold.exportWav"))
(defun plinkfold-export-vgm () "Export a VGM file beside the song." (interactive)
       (plinkfold--command "plinkfold.exportVgm"))

(provide 'plinkfold)
;;; plinkfold.el ends here
