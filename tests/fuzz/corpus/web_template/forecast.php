<?php $dials = "DALL$"; $when = "D$"; ?>
